// Cache clearing from the settings of the AR scanning screen, on a real runtime and real files:
// an install holding 1,000 cached files in 20 folders (pictures, article tables, the engine's
// data and cache, the old products folder) and the record and outcome files.
//   clearing frames: the press of ClearCache, then frames paced at 60 per second on the real
//     clock until the cache screen closes; the time of each frame's work is measured and the
//     longest is the iteration's time. Counters: frames (goal: the screen closes on the 100th
//     counted frame, 101 with the press), longest_ms (goal: at most 16 ms, a frame at 60 Hz) and
//     longest_cpu_ms, the main thread's own time in its longest frame (on a shared machine the
//     wall time also holds what other programs took from the two cores).
//   idle frames: the same paced frames of the same screen with nothing to clear, the baseline of
//     the longest frame: what the machine gives any frame.
//   plain deletion: the same tree deleted by one std::filesystem::remove_all per folder and one
//     unlink per file, nothing else: the least work any clearing must do in some frame.
// Both fill the install with the app's own file writes (fsynced) and sync the disk before the
// clearing starts.
// Run it on two cores as a phone's app gets them: taskset -c 0,1 build/bench/bench/app/bench_shell
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/shell/menu_manager.h"
#include "ar/ar_engine.h"
#include "ar/scripted_ar_backend.h"
#include "bench/support/ratios.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/device/recording_device_services.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"
#include "engine/ui/button.h"
#include "scenes/ar_scanning_scene.h"
#include "tests/support/app_screen.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
// 20 folders: 4 under each of the cached folders and the engine's folders.
const char* const kRoots[] = {"Images", "Tables", "Products", "EngineData"};
constexpr int kFoldersPerRoot = 4;
constexpr int kFolders = 4 * (kFoldersPerRoot + 1);
const char* const kRecordFiles[] = {"JsonData", "ServerMessage", "ServerMessageTable", "CB",
                                    "JsonDataBarCode"};

// Writes the cached content into `data` (and the engine's cache folder): 1,000 files of 4 KiB.
void fillInstall(const std::string& data, const std::string& engineCache) {
  const std::string bytes(4096, 'x');
  int file = 0;
  std::vector<std::string> folders;
  for (const char* root : kRoots) {
    folders.push_back(data + "/" + root);
    for (int i = 0; i < kFoldersPerRoot; ++i)
      folders.push_back(data + "/" + root + "/part" + std::to_string(i));
  }
  for (const auto& folder : folders) fs::create_directories(folder);
  fs::create_directories(engineCache + "/bundles");
  for (; file < kFiles - 5; ++file)
    engine::FileStore::writeAllText(
        folders[file % folders.size()] + "/cached" + std::to_string(file) + ".jpg", bytes);
  for (const char* name : kRecordFiles) engine::FileStore::writeAllText(data + "/" + name, "{}");
  // The cache was filled long before the visitor clears it: its files are on the disk, not in
  // the file system's journal (deleting files fsynced a moment ago costs several times more).
  ::sync();
}

double threadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Screen : testsupport::AppScreen {
  Screen() : AppScreen(std::make_unique<engine::RealClock>()) {
    registerArScanning();
    // A second start: the walkthrough was seen.
    engine::FileStore::writeAllText(runtime.dataFolder().path() + "/WT", "Ok");
    open(scenes::kArScanningSceneIndex);
    object("settings").setActive(true);
  }
  engine::Button& clearButton() const { return component<engine::Button>("settings/ClearCache"); }
  app::MenuManager& menu() const { return component<app::MenuManager>("MenuLayer"); }
};

void BM_CacheClearingLongestFrame(benchmark::State& state) {
  engine::Log::instance().setCapacity(1000);
  Screen screen;
  const auto framePeriod = std::chrono::microseconds(16667);
  double longestEver = 0;
  double longestCpu = 0;
  double frames = 0;
  for (auto _ : state) {
    fillInstall(screen.runtime.dataFolder().path(), screen.runtime.dataFolder().engineCachePath());
    screen.runtime.post([&] { screen.clearButton().press(); }, "press ClearCache");
    double longest = 0;
    int counted = 0;
    auto next = Clock::now();
    do {
      std::this_thread::sleep_until(next);
      next += framePeriod;
      const auto start = Clock::now();
      const double cpuStart = threadCpuSeconds();
      screen.runtime.frame();
      const double took = std::chrono::duration<double>(Clock::now() - start).count();
      const double cpu = threadCpuSeconds() - cpuStart;
      if (std::getenv("FAIR_BENCH_FRAMES") && took > 0.008)
        std::fprintf(stderr, "frame %d: %.1f ms (cpu %.1f ms)\n", counted, took * 1e3, cpu * 1e3);
      longest = std::max(longest, took);
      longestCpu = std::max(longestCpu, cpu);
      ++counted;
    } while (screen.menu().cache && counted < 1000);
    // Everything is deleted when the screen closes, what was moved aside included.
    const std::string data = screen.runtime.dataFolder().path();
    if (screen.menu().cache || fs::exists(data + "/Images/part0") ||
        fs::exists(fs::symlink_status(data + "/.cleared"))) {
      state.SkipWithError("the clearing did not finish");
      return;
    }
    state.SetIterationTime(longest);
    longestEver = std::max(longestEver, longest);
    frames += counted;
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["longest_ms"] = longestEver * 1e3;
  // The main thread's own work in its longest frame, without the time other programs on the same
  // cores took from it.
  state.counters["longest_cpu_ms"] = longestCpu * 1e3;
}
BENCHMARK(BM_CacheClearingLongestFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same 101 paced frames of the same screen with nothing to clear: the longest frame that the
// machine's own noise (other programs on the two cores, the disk) gives any frame.
void BM_IdleFramesLongestFrame(benchmark::State& state) {
  engine::Log::instance().setCapacity(1000);
  Screen screen;
  const auto framePeriod = std::chrono::microseconds(16667);
  double longestEver = 0;
  double longestCpu = 0;
  for (auto _ : state) {
    double longest = 0;
    auto next = Clock::now();
    for (int frame = 0; frame < 101; ++frame) {
      std::this_thread::sleep_until(next);
      next += framePeriod;
      const auto start = Clock::now();
      const double cpuStart = threadCpuSeconds();
      screen.runtime.frame();
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
      longestCpu = std::max(longestCpu, threadCpuSeconds() - cpuStart);
    }
    state.SetIterationTime(longest);
    longestEver = std::max(longestEver, longest);
  }
  state.counters["longest_ms"] = longestEver * 1e3;
  state.counters["longest_cpu_ms"] = longestCpu * 1e3;
}
BENCHMARK(BM_IdleFramesLongestFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainDeletionOfTheSameTree(benchmark::State& state) {
  testsupport::TempFolder install;
  const std::string data = install.str() + "/data";
  const std::string cache = install.str() + "/cache";
  for (auto _ : state) {
    fillInstall(data, cache);
    const auto start = Clock::now();
    for (const char* name : kRecordFiles) fs::remove(data + "/" + name);
    for (const char* root : kRoots) fs::remove_all(data + "/" + root);
    fs::remove_all(cache);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (fs::exists(data + "/Images")) state.SkipWithError("not deleted");
  }
  state.counters["folders"] = kFolders;
}
BENCHMARK(BM_PlainDeletionOfTheSameTree)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return fairbench::runWithRatios(
      argc, argv,
      {{"BM_CacheClearingLongestFrame", "BM_IdleFramesLongestFrame", "none: the machine's floor"},
       {"BM_CacheClearingLongestFrame", "BM_PlainDeletionOfTheSameTree", "<= 0.25"}});
}
