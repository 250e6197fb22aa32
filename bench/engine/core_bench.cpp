// Frame loop and routine costs against the plainest loops that do the same work.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "bench/support/ratios.h"
#include "engine/core/engine.h"

namespace {

constexpr int kCount = 10000;

// Reports the cost of one item (update, resume, call) under `counter`.
void reportPerItem(benchmark::State& state, const char* counter) {
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters[counter] =
      benchmark::Counter(static_cast<double>(state.iterations() * kCount),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// --- frame updates ---

class Counter : public engine::Component {
 public:
  explicit Counter(long* total) : total_(total) {}

 protected:
  void update() override { ++*total_; }

 private:
  long* total_;
};

struct PlainUpdatable {
  virtual ~PlainUpdatable() = default;
  virtual void update() = 0;
};
struct PlainCounter : PlainUpdatable {
  explicit PlainCounter(long* total) : total(total) {}
  void update() override { ++*total; }
  long* total;
};

void BM_FrameUpdates(benchmark::State& state) {
  long total = 0;
  engine::Engine engine;
  engine.registerScene(0, "Bench", [&](engine::Scene& s) {
    for (int i = 0; i < kCount; ++i) s.createObject("o").addComponent<Counter>(&total);
  });
  engine.loadSceneNow(0);
  engine.frame();
  for (auto _ : state) engine.frame();
  benchmark::DoNotOptimize(total);
  reportPerItem(state, "ns_per_update");
}
BENCHMARK(BM_FrameUpdates)->Unit(benchmark::kMicrosecond);

void BM_PlainVirtualLoop(benchmark::State& state) {
  long total = 0;
  std::vector<std::unique_ptr<PlainUpdatable>> items;
  for (int i = 0; i < kCount; ++i) items.push_back(std::make_unique<PlainCounter>(&total));
  for (auto _ : state)
    for (auto& item : items) item->update();
  benchmark::DoNotOptimize(total);
  reportPerItem(state, "ns_per_update");
}
BENCHMARK(BM_PlainVirtualLoop)->Unit(benchmark::kMicrosecond);

// --- routines ---

class Host : public engine::Component {};

engine::Routine nextFrameForever(long* total) {
  while (true) {
    ++*total;
    co_await engine::nextFrame();
  }
}

void BM_RoutineResumes(benchmark::State& state) {
  long total = 0;
  engine::Engine engine;
  Host* host = nullptr;
  engine.registerScene(
      0, "Bench", [&](engine::Scene& s) { host = &s.createObject("host").addComponent<Host>(); });
  engine.loadSceneNow(0);
  for (int i = 0; i < kCount; ++i) host->startRoutine(nextFrameForever(&total));
  engine.frame();
  for (auto _ : state) engine.frame();
  benchmark::DoNotOptimize(total);
  reportPerItem(state, "ns_per_resume");
}
BENCHMARK(BM_RoutineResumes)->Unit(benchmark::kMicrosecond);

void BM_PlainCallbackList(benchmark::State& state) {
  long total = 0;
  std::vector<std::function<void()>> callbacks;
  for (int i = 0; i < kCount; ++i) callbacks.emplace_back([&total] { ++total; });
  for (auto _ : state)
    for (auto& callback : callbacks) callback();
  benchmark::DoNotOptimize(total);
  reportPerItem(state, "ns_per_resume");
}
BENCHMARK(BM_PlainCallbackList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return fairbench::runWithRatios(argc, argv,
                                  {{"BM_FrameUpdates", "BM_PlainVirtualLoop", "<= 2"},
                                   {"BM_RoutineResumes", "BM_PlainCallbackList", "<= 2"}});
}
