/*
 * Runs each item or callback of a list once, in list order; the lists themselves are not changed.
 */
#include "bench/engine/baseline/plain_loops.h"

namespace plainbench {

void runPlainUpdates(const std::vector<std::unique_ptr<PlainUpdatable>>& items) {
#pragma GCC unroll 8
  for (const auto& item : items) item->update();
}

void runCallbacks(const std::vector<std::function<void()>>& callbacks) {
#pragma GCC unroll 8
  for (const auto& callback : callbacks) callback();
}

}  // namespace plainbench
