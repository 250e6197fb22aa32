// Frame loop and routine costs against the plainest loops that do the same work. The baselines
// (bench/engine/baseline) are built so the compiler cannot see through their virtual and
// std::function calls; see plain_loops.h for how that was checked.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "bench/engine/baseline/plain_loops.h"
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

// The baselines' class is picked from this at run time.
volatile int plainKind = 0;

// A component that only reacts to its steps and has nothing to do each frame.
class Idle : public engine::Component {
 public:
  explicit Idle(long* total) : total_(total) {}

 protected:
  void onEnable() override { ++*total_; }

 private:
  long* total_;
};

// Counter's components are one run of one class in the pass, updated by that class's batch, which
// calls Counter::update by name (engine/core/frame_batch.h). Checked with `objdump -d -C` on
// core_bench.cpp.o: FrameBatches::run<Leaf<Counter>>'s loop reads the entry's batch and
// component, adds 1 through the counter's pointer (`addq $0x1,(%rcx)`) and compares the pass's
// insert count, with no call in it; the plain loop makes one `call *0x10(%rax)` per item.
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

// The same 10,000 updating components between 10,000 that have no frame update: the pass
// should cost what the updating ones cost alone.
void BM_FrameUpdatesBesideIdleComponents(benchmark::State& state) {
  long total = 0;
  engine::Engine engine;
  engine.registerScene(0, "Bench", [&](engine::Scene& s) {
    for (int i = 0; i < kCount; ++i) {
      s.createObject("idle").addComponent<Idle>(&total);
      s.createObject("o").addComponent<Counter>(&total);
    }
  });
  engine.loadSceneNow(0);
  engine.frame();
  for (auto _ : state) engine.frame();
  benchmark::DoNotOptimize(total);
  reportPerItem(state, "ns_per_update");
}
BENCHMARK(BM_FrameUpdatesBesideIdleComponents)->Unit(benchmark::kMicrosecond);

// What the batches cost where they cannot name the update: a final class (its components have
// the general batch, one virtual call each), and two classes alternating in scene order (runs of
// one component, one batch call each). Reported beside the plain loop, no goal.
class FinalCounter final : public engine::Component {
 public:
  explicit FinalCounter(long* total) : total_(total) {}

 protected:
  void update() override { ++*total_; }

 private:
  long* total_;
};

class Stepper : public engine::Component {
 public:
  explicit Stepper(long* total) : total_(total) {}

 protected:
  void update() override { *total_ += 2; }

 private:
  long* total_;
};

void BM_FrameUpdatesThroughTheVirtualTable(benchmark::State& state) {
  long total = 0;
  engine::Engine engine;
  engine.registerScene(0, "Bench", [&](engine::Scene& s) {
    for (int i = 0; i < kCount; ++i) s.createObject("o").addComponent<FinalCounter>(&total);
  });
  engine.loadSceneNow(0);
  engine.frame();
  for (auto _ : state) engine.frame();
  benchmark::DoNotOptimize(total);
  reportPerItem(state, "ns_per_update");
}
BENCHMARK(BM_FrameUpdatesThroughTheVirtualTable)->Unit(benchmark::kMicrosecond);

void BM_FrameUpdatesOfTwoClassesAlternating(benchmark::State& state) {
  long total = 0;
  engine::Engine engine;
  engine.registerScene(0, "Bench", [&](engine::Scene& s) {
    for (int i = 0; i < kCount / 2; ++i) {
      s.createObject("c").addComponent<Counter>(&total);
      s.createObject("s").addComponent<Stepper>(&total);
    }
  });
  engine.loadSceneNow(0);
  engine.frame();
  for (auto _ : state) engine.frame();
  benchmark::DoNotOptimize(total);
  reportPerItem(state, "ns_per_update");
}
BENCHMARK(BM_FrameUpdatesOfTwoClassesAlternating)->Unit(benchmark::kMicrosecond);

void BM_PlainVirtualLoop(benchmark::State& state) {
  long total = 0;
  const auto items = plainbench::makePlainItems(kCount, plainKind, &total);
  for (auto _ : state) plainbench::runPlainUpdates(items);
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
  const auto callbacks = plainbench::makeCallbacks(kCount, plainKind, &total);
  for (auto _ : state) plainbench::runCallbacks(callbacks);
  benchmark::DoNotOptimize(total);
  reportPerItem(state, "ns_per_resume");
}
BENCHMARK(BM_PlainCallbackList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return fairbench::runWithRatios(
      argc, argv,
      {{"BM_FrameUpdates", "BM_PlainVirtualLoop", "<= 1.0"},
       {"BM_FrameUpdatesBesideIdleComponents", "BM_PlainVirtualLoop",
        "<= 1.0, the idle components never visited"},
       {"BM_FrameUpdatesThroughTheVirtualTable", "BM_PlainVirtualLoop",
        "reported: a class the pass cannot name"},
       {"BM_FrameUpdatesOfTwoClassesAlternating", "BM_PlainVirtualLoop", "reported: runs of one"},
       {"BM_RoutineResumes", "BM_PlainCallbackList", "<= 1.5"}});
}
