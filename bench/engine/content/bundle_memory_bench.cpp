// Memory after unloading: 10 bundles of the 5 MB model loaded and each model shown, then every
// bundle unloaded with its loaded objects (as the bundle cache's unload-all does) while the shown
// models stay in the scene, then the models destroyed. Reports allocated heap bytes (glibc
// mallinfo2: in use, including large mapped blocks) and resident memory after malloc_trim, in
// MiB, at each step. Goal: back to the starting allocation within 1 MiB.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bench/engine/content/content_fixture.h"
#include "bench/support/ratios.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/model_asset.h"
#include "engine/core/engine.h"

namespace {

double allocatedMiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

double residentMiB() {
  malloc_trim(0);
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void BM_MemoryAfterUnloading10Bundles(benchmark::State& state) {
  const auto& bytes = contentbench::storedModelBundle();
  engine::Engine engine;
  engine.registerScene(0, "s", [](engine::Scene&) {});
  engine::Scene& scene = engine.loadSceneNow(0);
  double before = 0, loaded = 0, unloaded = 0, destroyed = 0;
  double rssBefore = 0, rssLoaded = 0, rssUnloaded = 0;
  for (auto _ : state) {
    before = allocatedMiB();
    rssBefore = residentMiB();
    std::vector<std::shared_ptr<engine::AssetBundle>> bundles;
    std::vector<engine::GameObject*> shown;
    for (int i = 0; i < 10; ++i) {
      bundles.push_back(engine::AssetBundle::loadFromMemory(bytes));
      auto model = bundles.back()->loadModelAsset("assets/model.prefab.glb");
      if (!model) return state.SkipWithError("model not loaded");
      shown.push_back(&model->instantiate(scene));
    }
    loaded = allocatedMiB();
    rssLoaded = residentMiB();
    for (auto& bundle : bundles) bundle->unload(true);
    bundles.clear();
    unloaded = allocatedMiB();
    rssUnloaded = residentMiB();
    for (auto* o : shown) scene.destroy(*o);
    scene.runDestruction();
    destroyed = allocatedMiB();
  }
  state.counters["alloc_before_MiB"] = before;
  state.counters["alloc_loaded_MiB"] = loaded;
  state.counters["alloc_unloaded_MiB"] = unloaded;
  state.counters["alloc_destroyed_MiB"] = destroyed;
  state.counters["unloaded_minus_before_MiB"] = unloaded - before;
  state.counters["rss_before_MiB"] = rssBefore;
  state.counters["rss_loaded_MiB"] = rssLoaded;
  state.counters["rss_unloaded_MiB"] = rssUnloaded;
}
// One warm-up round first (library statics, the scene's first allocations), then the measured one.
BENCHMARK(BM_MemoryAfterUnloading10Bundles)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  contentbench::storedModelBundle();  // built before any measurement
  return fairbench::runWithRatios(argc, argv, {});
}
