// What following a recognised logo costs the app's main thread, on the AR scanning screen in a
// real frame loop: frames paced at 60 Hz (engine::FramePacer, real clock), a picture-folder camera
// at 30 frames a second showing a card that sways (made in code, looped), a real fair-server on
// 127.0.0.1 recognising it. Once the target is tracked, each iteration is one paced frame.
//
// - BM_TrackedFrameOnTheMainThread: the main thread's share of tracking in one frame, the
//   camera backend's events phase (CameraArBackend::deliver: the follower's latest step taken,
//   the pose and status set, the newest frame handed over). Counters: p50/p99 of it (µs), the
//   share of camera frames tracked, frames tracked a second, the share of frames the target was
//   found in.
// - BM_TrackInline, the baseline: LogoTracker::track on the same camera frames on the calling
//   thread, which is what the frame would pay without the follower's worker thread.
//
// Pin the process for figures on given cores (taskset -c 2,3); cv::setNumThreads(1) for the
// tracker in both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "ar/ar_engine.h"
#include "ar/camera_ar_backend.h"
#include "ar/trackable_behaviour.h"
#include "ar/tracking/logo_tracker.h"
#include "bench/support/ratios.h"
#include "camera/camera_source.h"
#include "engine/core/frame_pacer.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/device/recording_device_services.h"
#include "engine/runtime/runtime.h"
#include "scenes/app_config.h"
#include "scenes/ar_scanning_scene.h"
#include "tests/ar/logo_fair_server.h"
#include "tests/server/recognition/logo_frames.h"
#include "tests/support/frames/placed_picture.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSwayFrames = 60;  // two seconds at 30 frames a second, then again

// The card swaying left and right and turning a little, one period.
const std::vector<cv::Mat>& swayingCard() {
  static const std::vector<cv::Mat> frames = [] {
    std::vector<cv::Mat> out;
    for (int i = 0; i < kSwayFrames; ++i) {
      const double t = 2 * std::numbers::pi * i / kSwayFrames;
      cv::Mat frame = logoframes::emptyFrame(0, 3);
      testsupport::placePicture(frame, logoframes::logo(1),
                                {static_cast<float>(320 + 60 * std::sin(t)),
                                 static_cast<float>(240 + 20 * std::sin(2 * t))},
                                0.8, 0.05 * std::sin(t), 8 * std::sin(t));
      out.push_back(frame);
    }
    return out;
  }();
  return frames;
}

// The camera backend, timed in its events phase.
class TimedBackend : public ar::ArBackend {
 public:
  TimedBackend(camera::CameraSource& camera, ar::CameraArBackend::Options options)
      : inner(camera, std::move(options)) {}
  void deliver(ar::ArEngine& ar) override {
    const auto start = Clock::now();
    inner.deliver(ar);
    last = std::chrono::duration<double>(Clock::now() - start).count();
  }
  ar::CameraArBackend inner;
  double last = 0;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_TrackedFrameOnTheMainThread(benchmark::State& state) {
  cv::setNumThreads(1);
  engine::Log::instance().setCapacity(1000);
  artest::LogoFairServer server({1});
  testsupport::TempFolder install, pictures;
  for (int i = 0; i < kSwayFrames; ++i)
    cv::imwrite((pictures.path() / cv::format("%03d.png", i)).string(), swayingCard()[i]);
  camera::CameraSpec spec = camera::CameraSpec::parse("pictures:" + pictures.str());
  spec.fps = 30;
  camera::CameraSource source(spec);

  engine::Runtime runtime(install.str(), std::make_unique<engine::RealClock>());
  runtime.setDevice(std::make_unique<engine::RecordingDeviceServices>());
  ar::ArEngine arEngine(runtime);
  auto& backend = arEngine.useBackend<TimedBackend>(
      source, ar::CameraArBackend::Options{.endpoint = server.url("/recognition")});
  scenes::AppConfig config;
  config.targetSubmit = server.url("/target/submit");
  config.targetRecord = server.url("/record");
  runtime.registerScene(scenes::kArScanningSceneIndex, "AR scanning",
                        [&](engine::Scene& s) { scenes::buildArScanningScene(s, config); });
  runtime.loadSceneNow(scenes::kArScanningSceneIndex);
  auto& trackable =
      *runtime.scene()->findIncludingHidden("CloudTarget")->getComponent<ar::TrackableBehaviour>();

  engine::FramePacer pacer(60, [&](auto limit) { return runtime.waitForWeb(limit); });
  const auto giveUp = Clock::now() + std::chrono::seconds(20);
  while (!ar::isFound(trackable.status())) {
    pacer.waitForNextFrame();
    runtime.frame();
    if (Clock::now() > giveUp) {
      state.SkipWithError("the card was never tracked");
      return;
    }
  }
  std::vector<double> times;
  std::int64_t found = 0;
  const std::uint64_t trackedBefore = backend.inner.framesTracked();
  const std::uint64_t capturedBefore = source.capturedCount();
  const auto began = Clock::now();
  for (auto _ : state) {
    pacer.waitForNextFrame();
    runtime.frame();
    state.SetIterationTime(backend.last);
    times.push_back(backend.last);
    found += ar::isFound(trackable.status());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  const auto tracked = static_cast<double>(backend.inner.framesTracked() - trackedBefore);
  const auto captured = static_cast<double>(source.capturedCount() - capturedBefore);
  state.counters["p50_us"] = percentile(times, 0.5) * 1e6;
  state.counters["p99_us"] = percentile(times, 0.99) * 1e6;
  state.counters["tracked_share"] = captured > 0 ? tracked / captured : 0;
  state.counters["tracked_per_s"] = tracked / seconds;
  state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(times.size());
}
// 10 s of paced frames.
BENCHMARK(BM_TrackedFrameOnTheMainThread)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600);

void BM_TrackInline(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto& frames = swayingCard();
  cv::Mat reference;
  cv::cvtColor(logoframes::logo(1), reference, cv::COLOR_BGR2GRAY);
  ar::LogoTracker tracker(reference, ar::LogoTrackerOptions{.logoWidthMetres = 1.0});
  tracker.start(frames[0]);
  std::vector<double> times;
  std::size_t i = 1, found = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const ar::LogoTrackState& s = tracker.track(frames[i++ % frames.size()]);
    benchmark::DoNotOptimize(s.homography);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    times.push_back(took);
    found += ar::isFound(s.status);
  }
  state.counters["p50_us"] = percentile(times, 0.5) * 1e6;
  state.counters["p99_us"] = percentile(times, 0.99) * 1e6;
  state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(times.size());
}
BENCHMARK(BM_TrackInline)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

int main(int argc, char** argv) {
  return fairbench::runWithRatios(
      argc, argv,
      {{"BM_TrackedFrameOnTheMainThread", "BM_TrackInline", "(the main thread's share; < 1)"}});
}
