// Settings writes that change nothing (the per-frame wipe and flag rewrites of the app) against
// writes that change a value. Reports how many times the file was written.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/storage/settings_store.h"

namespace {

constexpr int kWrites = 100000;
// Each changing write is a durable file replace (fsync): a thousand show its cost well enough.
constexpr int kChangingWrites = 1000;

// Each instance gets its own new directory, so a benchmark starts with no settings file left by
// another run.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fairbench.XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real path only after the call.
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string file() const { return path_ + "/settings.json"; }

 private:
  std::string path_;
};

// before is the store's write count taken just ahead of the timed loop; subtracting it leaves
// setup writes out of file_writes.
void report(benchmark::State& state, const engine::SettingsStore& store, std::size_t before,
            int calls = kWrites) {
  state.counters["calls"] = static_cast<double>(calls);
  state.counters["file_writes"] = static_cast<double>(store.diskWrites() - before);
}

void BM_SettingsWritesThatChangeNothing(benchmark::State& state) {
  // Declared before the store, so it is destroyed after it and the directory outlasts the store.
  Folder folder;
  engine::SettingsStore store(folder.file());
  store.setInt("AwType", 10);
  store.setString("LostModel", "true");
  std::size_t before = store.diskWrites();
  for (auto _ : state) {
    for (int i = 0; i < kWrites; ++i) {
      switch (i % 3) {
        case 0:
          store.setInt("AwType", 10);
          break;
        case 1:
          store.setString("LostModel", "true");
          break;
        default:
          // This key is never set here, so the delete has nothing to remove.
          store.deleteKey("loader");
          break;
      }
    }
  }
  report(state, store, before);
}

void BM_SettingsWipesOfAnEmptyStore(benchmark::State& state) {
  Folder folder;
  engine::SettingsStore store(folder.file());
  std::size_t before = store.diskWrites();
  for (auto _ : state)
    for (int i = 0; i < kWrites; ++i) store.deleteAll();
  report(state, store, before);
}

void BM_SettingsWritesThatChange(benchmark::State& state) {
  Folder folder;
  engine::SettingsStore store(folder.file());
  store.setString("LostModel", "true");
  std::size_t before = store.diskWrites();
  // Even i writes 11 and odd i writes 10, so every call differs from the value before it.
  for (auto _ : state)
    for (int i = 0; i < kChangingWrites; ++i) store.setInt("AwType", i % 2 ? 10 : 11);
  report(state, store, before, kChangingWrites);
}

// One iteration keeps the counters comparable: calls counts a single pass, while file_writes would
// add up over several.
BENCHMARK(BM_SettingsWritesThatChangeNothing)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsWipesOfAnEmptyStore)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsWritesThatChange)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
