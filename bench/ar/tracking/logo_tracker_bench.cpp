// Following a logo at frame rate, one core (cv::setNumThreads(1); pin the process with taskset
// for a one-core figure). Frames are 640×480 grey, made in code before timing: a hand-held card
// that sways, turns, tilts and comes closer (about 6 px a frame) under sensor noise, looped.
//
// - BM_TrackFrame: LogoTracker::track per frame (optical flow, homography, tie to the reference,
//   pose). Counters: p50 and p99 of the frame times (ms), the share of frames tracked, the worst
//   corner error against the truth (px).
// - BM_DetectEveryFrame, the baseline: the same frames with the homography found from scratch on
//   every frame (ORB on the frame, matching to the reference's descriptors, RANSAC), which is
//   what a pipeline without frame-to-frame tracking pays per frame.
// - BM_Redetect: one frame after the logo was lost (the tracker searching with ORB).
// - BM_StillFrame: a still card in a noisy camera; counters: the pose jitter, the largest
//   distance of a corner drawn from the pose to its mean position, and its RMS (px).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <vector>

#include "ar/tracking/logo_tracker.h"
#include "bench/support/ratios.h"
#include "tests/ar/tracking/logo_scene.h"

namespace {

const double kLogoWidth = 0.2;

struct Sequence {
  cv::Mat logo = artest::makeLogo();
  std::vector<cv::Mat> frames;
  std::vector<cv::Matx33d> truth;
};

// One period of the card's sway, so the loop has no jump.
const Sequence& moving() {
  static const Sequence s = [] {
    Sequence s;
    const cv::Mat background = artest::makeBackground();
    cv::RNG rng(7);
    const int n = 120;
    for (int i = 0; i < n; ++i) {
      const double t = 2 * std::numbers::pi * i / n;
      const ar::PlanePose pose = artest::poseAt(
          0.06 * std::sin(t), 0.03 * std::sin(2 * t), 0.45 + 0.08 * std::sin(t + 1),
          {static_cast<float>(18 * std::sin(t)), static_cast<float>(22 * std::cos(t)),
           static_cast<float>(15 * std::sin(t))});
      s.truth.push_back(artest::homographyOf(pose, s.logo, kLogoWidth));
      s.frames.push_back(
          artest::renderFrame(s.logo, background, s.truth.back(), {.noiseSigma = 3}, rng));
    }
    return s;
  }();
  return s;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

void BM_TrackFrame(benchmark::State& state) {
  const Sequence& s = moving();
  ar::LogoTracker tracker(s.logo, {.logoWidthMetres = kLogoWidth});
  tracker.start(s.frames[0]);
  size_t i = 1, tracked = 0, frames = 0;
  double worst = 0;
  std::vector<double> times;
  for (auto _ : state) {
    const size_t k = i++ % s.frames.size();
    const auto begin = std::chrono::steady_clock::now();
    const ar::LogoTrackState& st = tracker.track(s.frames[k]);
    benchmark::DoNotOptimize(st.homography.val[0]);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
            .count());
    ++frames;
    tracked += st.status == ar::TrackingStatus::Tracked;
    worst = std::max(worst, artest::cornerError(st.homography, s.truth[k], s.logo.size()));
  }
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["p99_ms"] = percentile(times, 0.99);
  state.counters["tracked"] = static_cast<double>(tracked) / std::max<size_t>(frames, 1);
  state.counters["worst_corner_px"] = worst;
}

void BM_DetectEveryFrame(benchmark::State& state) {
  const Sequence& s = moving();
  auto orb = cv::ORB::create(1000);
  std::vector<cv::KeyPoint> referenceKeys;
  cv::Mat referenceDescriptors;
  orb->detectAndCompute(s.logo, cv::noArray(), referenceKeys, referenceDescriptors);
  orb->setMaxFeatures(800);
  cv::BFMatcher matcher(cv::NORM_HAMMING);
  size_t i = 0;
  double worst = 0;
  for (auto _ : state) {
    const size_t k = i++ % s.frames.size();
    std::vector<cv::KeyPoint> keys;
    cv::Mat descriptors;
    orb->detectAndCompute(s.frames[k], cv::noArray(), keys, descriptors);
    std::vector<std::vector<cv::DMatch>> matches;
    matcher.knnMatch(descriptors, referenceDescriptors, matches, 2);
    std::vector<cv::Point2f> from, to;
    for (const auto& m : matches)
      if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance) {
        from.push_back(referenceKeys[m[0].trainIdx].pt);
        to.push_back(keys[m[0].queryIdx].pt);
      }
    cv::Mat h = from.size() >= 4 ? cv::findHomography(from, to, cv::RANSAC, 5.0) : cv::Mat();
    benchmark::DoNotOptimize(h.data);
    if (!h.empty())
      worst = std::max(worst, artest::cornerError(cv::Matx33d(h), s.truth[k], s.logo.size()));
  }
  state.counters["worst_corner_px"] = worst;
}

void BM_Redetect(benchmark::State& state) {
  const Sequence& s = moving();
  ar::LogoTracker tracker(s.logo, {.logoWidthMetres = kLogoWidth});
  size_t i = 0;
  for (auto _ : state) {
    tracker.reset();
    const ar::LogoTrackState& st = tracker.track(s.frames[i++ % s.frames.size()]);
    benchmark::DoNotOptimize(st.homography.val[0]);
  }
}

void BM_StillFrame(benchmark::State& state) {
  static const std::vector<cv::Mat> frames = [] {
    const cv::Mat logo = artest::makeLogo(), background = artest::makeBackground();
    const cv::Matx33d h =
        artest::homographyOf(artest::poseAt(0.02, -0.01, 0.5, {-20, 10, 8}), logo, kLogoWidth);
    cv::RNG rng(5);
    std::vector<cv::Mat> out;
    for (int i = 0; i < 60; ++i)
      out.push_back(artest::renderFrame(logo, background, h, {.noiseSigma = 6}, rng));
    return out;
  }();
  const cv::Mat logo = artest::makeLogo();
  ar::LogoTracker tracker(logo, {.logoWidthMetres = kLogoWidth});
  tracker.start(frames[0]);
  std::vector<std::array<cv::Point2d, 4>> shown;
  size_t i = 1;
  const ar::CameraIntrinsics camera;
  for (auto _ : state) {
    const ar::LogoTrackState& st = tracker.track(frames[i++ % frames.size()]);
    benchmark::DoNotOptimize(st.homography.val[0]);
    if (!st.pose) continue;
    const cv::Matx33d fromPose =
        ar::homographyFromPose(*st.pose, {logo.size(), kLogoWidth}, camera);
    shown.push_back({ar::mapPoint(fromPose, {0, 0}), ar::mapPoint(fromPose, {320, 0}),
                     ar::mapPoint(fromPose, {320, 240}), ar::mapPoint(fromPose, {0, 240})});
  }
  double worst = 0, squares = 0;
  for (int c = 0; c < 4; ++c) {
    cv::Point2d mean(0, 0);
    for (const auto& p : shown) mean += p[c] * (1.0 / shown.size());
    for (const auto& p : shown) {
      worst = std::max(worst, cv::norm(p[c] - mean));
      squares += std::pow(cv::norm(p[c] - mean), 2);
    }
  }
  state.counters["jitter_max_px"] = worst;
  state.counters["jitter_rms_px"] = shown.empty() ? 0 : std::sqrt(squares / (4.0 * shown.size()));
}

BENCHMARK(BM_TrackFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DetectEveryFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Redetect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  return fairbench::runWithRatios(
      argc, argv, {{"BM_TrackFrame", "BM_DetectEveryFrame", "< 1; and <= 5 ms a frame"}});
}
