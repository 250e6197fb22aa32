/*
 * Builds the two kinds of work list that the baseline loops run. Everything made in one call adds
 * to the same caller-owned counter, so that counter must outlive the list. The item types stay in
 * an unnamed namespace, which leaves callers only the base class to call through.
 */
#include "bench/engine/baseline/plain_loops.h"

namespace plainbench {

PlainUpdatable::~PlainUpdatable() = default;

namespace {

struct PlainCounter : PlainUpdatable {
  explicit PlainCounter(long* total) : total(total) {}
  void update() override { ++*total; }
  long* total;
};

struct PlainStepper : PlainUpdatable {
  explicit PlainStepper(long* total) : total(total) {}
  void update() override { *total += 2; }
  long* total;
};

}  // namespace

std::vector<std::unique_ptr<PlainUpdatable>> makePlainItems(int count, int kind, long* total) {
  std::vector<std::unique_ptr<PlainUpdatable>> items;
  items.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Any kind but 0 picks the stepper: 3 items of kind 1 add 6 per pass.
    if (kind == 0)
      items.push_back(std::make_unique<PlainCounter>(total));
    else
      items.push_back(std::make_unique<PlainStepper>(total));
  }
  return items;
}

std::vector<std::function<void()>> makeCallbacks(int count, int kind, long* total) {
  std::vector<std::function<void()>> callbacks;
  callbacks.reserve(static_cast<std::size_t>(count));
  const long step = kind == 0 ? 1 : 2;
  for (int i = 0; i < count; ++i) callbacks.emplace_back([total, step] { *total += step; });
  return callbacks;
}

}  // namespace plainbench
