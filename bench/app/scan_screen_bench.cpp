// The AR scanning screen on a real runtime:
//   recognition to dispatch: a search result until the record reaches the dispatch (ReadJson),
//     on real time against the loopback server, in frames paced at 60 Hz as on a phone (the
//     pacer sleeps between frames and wakes on the web stack's sockets), next to the floor of
//     0.1 s plus the post and the record read measured alone. Goal: at most the floor plus one
//     frame (1/60 s); the excess and its distribution over the runs are printed.
//   cached picture: showing a cached 1024×1024 JPEG on the plane and in the stand panel
//     (CheckImage, and the cached path of Download2DModel) next to one decode of that file.
//     Goal: at most 1.2× the decode.
//   idle frames: 1,000 frames of the scan screen with nothing to do (microseconds per 1,000
//     frames read as nanoseconds per frame); next to the same frames of an empty scene (goal: at
//     most 10x), to the
//     three existence checks the folder upkeep made every frame before it watched the data
//     folder, and to its watch's ask on an idle frame now (no system call while nothing changed).
// The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ar/cloud_content_manager.h"
#include "app/ar/folder_watch.h"
#include "ar/ar_engine.h"
#include "ar/cloud_recognition_service.h"
#include "ar/scripted_ar_backend.h"
#include "bench/support/photo_picture.h"
#include "bench/support/ratios.h"
#include "engine/assets/image_encoding.h"
#include "engine/assets/texture.h"
#include "engine/core/clock.h"
#include "engine/core/frame_pacer.h"
#include "engine/core/log.h"
#include "engine/device/recording_device_services.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"
#include "scenes/ar_scanning_scene.h"
#include "tests/support/app_screen.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::Reply;

constexpr const char* kRecord = R"({"data":{"TargetId":5,"AwarenessType":13}})";

testsupport::HttpFixture& server() {
  static testsupport::HttpFixture fixture;
  static const bool routed = [] {
    fixture.route("/target/submit", Reply{.body = "ok"});
    fixture.route("/record", Reply{.body = kRecord, .contentType = "application/json"});
    return true;
  }();
  (void)routed;
  return fixture;
}

// The scan screen on a runtime of its own.
struct Screen : testsupport::AppScreen {
  explicit Screen(std::unique_ptr<engine::Clock> clock = std::make_unique<engine::VirtualClock>())
      : AppScreen(std::move(clock)) {
    config.targetSubmit = server().url("/target/submit");
    config.targetRecord = server().url("/record");
    registerArScanning();
    open(scenes::kArScanningSceneIndex);
  }
  app::CloudContentManager& actions() const {
    return component<app::CloudContentManager>("ContentManager");
  }
};

// --- recognition to dispatch ------------------------------------------------------------------

// The post of the target and the read of its record, each alone, back to back: seconds.
double roundTripsAlone(engine::WebClient& web) {
  const auto start = Clock::now();
  auto post = web.postForm(server().url("/target/submit"),
                           {{"id", "a1b2"}, {"name", "olmuhle logo"}}, engine::ErrorForm::Exchange);
  while (!post->isDone()) web.poll();
  auto read = web.get(server().url("/record"), engine::ErrorForm::Exchange);
  while (!read->isDone()) web.poll();
  if (read->text() != kRecord) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The excess of each run over the floor, in milliseconds, printed after the table.
std::vector<double> recognitionExcessMs;
std::vector<double> recognitionFrames;

// Counter excess_ms: the time beyond the floor, measured alongside each run; goal <= 16.7.
void BM_RecognitionToDispatch(benchmark::State& state) {
  engine::Log::instance().setCapacity(1000);
  // The screen's frames are stamped by the pacer's beat, as on a phone; the pacer waits on the
  // screen's web stack, so it comes first and learns of the screen once that is built.
  Screen* screenPtr = nullptr;
  engine::FramePacer pacer(60, [&](auto limit) { return screenPtr->runtime.waitForWeb(limit); });
  Screen screen(std::make_unique<engine::PacedClock>(pacer));
  screenPtr = &screen;
  engine::WebClient web;
  recognitionExcessMs.clear();
  recognitionFrames.clear();
  engine::GameObject& message = screen.object("MessageGO");
  auto* service = screen.object("CloudRecognition").getComponent<ar::CloudRecognitionService>();
  std::int64_t frames = 0;
  double excess = 0;
  for (auto _ : state) {
    message.setActive(false);
    service->setSearching(true);
    // The result comes in with the AR engine's events of the next frame, a frame's beat after
    // the last one.
    pacer.waitForNextFrame();
    screen.backend.pushSearchResult({"olmuhle logo", "a1b2", std::nullopt, 3, "0x1"});
    const auto start = Clock::now();
    std::int64_t runFrames = 0;
    // The dispatch of a record of an unknown kind shows its message: the moment ReadJson ran.
    while (!message.activeSelf()) {
      if (runFrames > 0) pacer.waitForNextFrame();
      screen.runtime.frame();
      ++frames;
      ++runFrames;
      if (Clock::now() - start > std::chrono::seconds(5)) {
        state.SkipWithError("the record never reached the dispatch");
        return;
      }
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    const double over = took - (0.1 + roundTripsAlone(web));
    excess += over;
    recognitionExcessMs.push_back(over * 1e3);
    recognitionFrames.push_back(static_cast<double>(runFrames));
  }
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["excess_ms"] =
      benchmark::Counter(excess * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecognitionToDispatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor: the 0.1 s delay plus the two round trips measured alone.
void BM_FloorDelayPlusRoundTrips(benchmark::State& state) {
  engine::WebClient web;
  for (auto _ : state) {
    const double trips = roundTripsAlone(web);
    if (trips < 0) state.SkipWithError("unexpected record");
    state.SetIterationTime(0.1 + trips);
  }
}
BENCHMARK(BM_FloorDelayPlusRoundTrips)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// --- cached picture ---------------------------------------------------------------------------

constexpr int kSide = 1024;

const std::vector<std::uint8_t>& photoJpeg() {
  static const auto bytes = engine::encodeJpeg(fairbench::photoPicture(kSide), 90);
  return bytes;
}

// One decode of the file's bytes from memory. The texture of the previous decode stays alive
// until the next one replaces it, as a material keeps its texture: the memory allocator then
// behaves as it does for the showing below, and page faults of fresh memory count alike.
void BM_DecodeJpeg1024(benchmark::State& state) {
  const auto& bytes = photoJpeg();
  std::shared_ptr<engine::Texture> shown;
  for (auto _ : state) {
    auto t = engine::Texture::create(1, 1);
    if (!t->loadImage(bytes)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(t->pixels().data());
    shown = std::move(t);
  }
}
BENCHMARK(BM_DecodeJpeg1024)->Unit(benchmark::kMillisecond);

// A screen with the photo in its image cache as "photo.jpg".
Screen& cachedPhotoScreen() {
  static Screen screen;
  static const bool written = [] {
    engine::FileStore::writeAllBytes(screen.runtime.dataFolder().path() + "/Images/photo.jpg",
                                     photoJpeg());
    return true;
  }();
  (void)written;
  return screen;
}

void BM_CheckImageCachedJpeg1024(benchmark::State& state) {
  Screen& screen = cachedPhotoScreen();
  auto& actions = screen.actions();
  for (auto _ : state) {
    actions.CheckImage("photo.jpg");
    benchmark::ClobberMemory();
  }
  if (!actions.virtualStandImg->sprite() ||
      actions.virtualStandImg->sprite()->rect().width != kSide)
    state.SkipWithError("the picture was not shown");
}
BENCHMARK(BM_CheckImageCachedJpeg1024)->Unit(benchmark::kMillisecond);

// The entry of the 2D image for a cached file under a new name: the road of a logo seen again.
void BM_Download2DModelCachedJpeg1024(benchmark::State& state) {
  Screen& screen = cachedPhotoScreen();
  auto& actions = screen.actions();
  for (auto _ : state) {
    actions.previusStandName.clear();
    actions.Download2DModel("http://127.0.0.1:1/files/photo.jpg");
    benchmark::ClobberMemory();
  }
  if (screen.runtime.web().inFlight() != 0) state.SkipWithError("a download started");
}
BENCHMARK(BM_Download2DModelCachedJpeg1024)->Unit(benchmark::kMillisecond);

// The same picture asked for again (the logo seen once more): the entry's same-name path, which
// goes through the cache step again and shows the cached file.
void BM_Download2DModelSameNameCachedJpeg1024(benchmark::State& state) {
  Screen& screen = cachedPhotoScreen();
  auto& actions = screen.actions();
  actions.previusStandName = "photo.jpg";
  for (auto _ : state) {
    actions.Download2DModel("http://127.0.0.1:1/files/photo.jpg");
    benchmark::ClobberMemory();
  }
  if (screen.runtime.web().inFlight() != 0) state.SkipWithError("a download started");
}
BENCHMARK(BM_Download2DModelSameNameCachedJpeg1024)->Unit(benchmark::kMillisecond);

// --- idle frames ------------------------------------------------------------------------------

constexpr int kIdleFrames = 1000;

// Microseconds per 1,000 frames read as nanoseconds per frame.
void BM_IdleScanScreen1000Frames(benchmark::State& state) {
  Screen screen;
  for (auto _ : state)
    for (int i = 0; i < kIdleFrames; ++i) screen.runtime.frame();
}
BENCHMARK(BM_IdleScanScreen1000Frames)->Unit(benchmark::kMicrosecond);

void BM_EmptyScene1000Frames(benchmark::State& state) {
  testsupport::TempFolder install;
  engine::Runtime runtime(install.str());
  runtime.registerScene(9, "empty", [](engine::Scene&) {});
  runtime.loadSceneNow(9);
  for (auto _ : state)
    for (int i = 0; i < kIdleFrames; ++i) runtime.frame();
}
BENCHMARK(BM_EmptyScene1000Frames)->Unit(benchmark::kMicrosecond);

// The file-system checks the folder upkeep made on every frame before it kept a watch on the data
// folder (whether the two cache folders and the tracking marker exist), 1,000 times.
void BM_UpkeepStatChecks1000(benchmark::State& state) {
  Screen screen;
  const std::string data = screen.runtime.dataFolder().path();
  const std::string images = data + "/Images", products = data + "/Prodcuts",
                    marker = data + "/Tracking";
  for (auto _ : state)
    for (int i = 0; i < kIdleFrames; ++i) {
      benchmark::DoNotOptimize(engine::FileStore::folderExists(images));
      benchmark::DoNotOptimize(engine::FileStore::folderExists(products));
      benchmark::DoNotOptimize(engine::FileStore::fileExists(marker));
    }
}
BENCHMARK(BM_UpkeepStatChecks1000)->Unit(benchmark::kMicrosecond);

// What the upkeep asks on an idle frame now: whether the watch on the data folder saw a change.
void BM_UpkeepWatchAsks1000(benchmark::State& state) {
  testsupport::TempFolder folder;
  app::FolderWatch watch(folder.str());
  watch.changedSinceLastAsk();
  for (auto _ : state)
    for (int i = 0; i < kIdleFrames; ++i) benchmark::DoNotOptimize(watch.changedSinceLastAsk());
}
BENCHMARK(BM_UpkeepWatchAsks1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int rc = fairbench::runWithRatios(
      argc, argv,
      {{"BM_RecognitionToDispatch", "BM_FloorDelayPlusRoundTrips",
        "<= 1.16, the floor plus one frame"},
       {"BM_CheckImageCachedJpeg1024", "BM_DecodeJpeg1024", "<= 1.2"},
       {"BM_Download2DModelCachedJpeg1024", "BM_DecodeJpeg1024", "<= 1.2"},
       {"BM_Download2DModelSameNameCachedJpeg1024", "BM_DecodeJpeg1024", "<= 1.2"},
       {"BM_IdleScanScreen1000Frames", "BM_EmptyScene1000Frames", "<= 10"},
       {"BM_IdleScanScreen1000Frames", "BM_UpkeepStatChecks1000",
        "reported: the whole idle frame against the old upkeep's checks alone"},
       {"BM_UpkeepWatchAsks1000", "BM_UpkeepStatChecks1000", "reported"}});
  if (!recognitionExcessMs.empty()) {
    auto ms = recognitionExcessMs;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
    auto frames = recognitionFrames;
    std::sort(frames.begin(), frames.end());
    std::printf(
        "recognition -> ReadJson at 60 Hz: over the floor min %.1f / median %.1f / p90 %.1f / max "
        "%.1f ms in %zu runs of %.0f to %.0f frames (goal <= 16.7 ms, one frame)\n",
        ms.front(), at(0.5), at(0.9), ms.back(), ms.size(), frames.front(), frames.back());
  }
  return rc;
}
