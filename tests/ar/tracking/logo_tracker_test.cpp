#include "ar/tracking/logo_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/math/vec_math.h"
#include "tests/ar/tracking/logo_scene.h"

namespace ar {
namespace {

using artest::cornerError;
using artest::FrameLook;
using artest::poseAt;

const double kLogoWidth = 0.2;  // metres
const double kTwoPi = 2 * std::numbers::pi;

struct Scene {
  cv::Mat logo = artest::makeLogo();
  cv::Mat background = artest::makeBackground();
  cv::RNG rng{2026};

  cv::Matx33d homography(const PlanePose& pose) const {
    return artest::homographyOf(pose, logo, kLogoWidth);
  }
  cv::Mat frame(const PlanePose& pose, const FrameLook& look = {}) {
    return artest::renderFrame(logo, background, homography(pose), look, rng);
  }
};

// A hand-held card: it sways, comes closer and goes back, tilts and turns (about 6 px a frame).
PlanePose swaying(int i, int frames) {
  const double t = kTwoPi * i / frames;
  return poseAt(0.06 * std::sin(t), 0.03 * std::sin(2 * t), 0.45 + 0.08 * std::sin(t + 1),
                {static_cast<float>(18 * std::sin(t)), static_cast<float>(22 * std::sin(0.5 * t)),
                 static_cast<float>(25.0 * i / frames)});
}

// The logo's bounding box in the frame.
cv::Rect logoBox(const cv::Matx33d& h, cv::Size logo) {
  std::vector<cv::Point2f> corners;
  for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(logo.width, 0),
                              cv::Point2d(logo.width, logo.height), cv::Point2d(0, logo.height)}) {
    const cv::Point2d q = mapPoint(h, p);
    corners.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
  }
  return cv::boundingRect(corners);
}

struct LookCase {
  const char* name;
  std::function<FrameLook(int frame, const cv::Rect& logo)> look;
  double minTrackedShare;  // of the frames
};

// Over a moving sequence the corners stay on the truth, in clean frames and in poor ones.
TEST(LogoTracker, FollowsAMovingLogoWithinAFewPixels) {
  const int frames = 60;
  const LookCase cases[] = {
      {"clean", [](int, const cv::Rect&) { return FrameLook{}; }, 1.0},
      {"blurred", [](int, const cv::Rect&) { return FrameLook{.blurSigma = 1.6}; }, 0.9},
      {"noisy", [](int, const cv::Rect&) { return FrameLook{.noiseSigma = 8}; }, 0.9},
      {"light dimming and brightening",
       [](int i, const cv::Rect&) {
         const double t = kTwoPi * i / 60;
         return FrameLook{.gain = 0.8 + 0.3 * std::sin(t), .offset = 15 * std::cos(t)};
       },
       0.9},
      {"a hand over a third of it",
       [](int i, const cv::Rect& box) {
         FrameLook look;
         if (i >= 15 && i < 45)
           look.occluder = {box.x - 20, box.y - 20, box.width / 3 + 20, box.height + 40};
         return look;
       },
       0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    LogoTracker tracker(scene.logo, {.logoWidthMetres = kLogoWidth});
    int tracked = 0;
    double worst = 0;
    for (int i = 0; i < frames; ++i) {
      const PlanePose truth = swaying(i, frames);
      const cv::Matx33d h = scene.homography(truth);
      const cv::Mat frame = scene.frame(truth, c.look(i, logoBox(h, scene.logo.size())));
      const LogoTrackState& s = i == 0 ? tracker.start(frame) : tracker.track(frame);
      ASSERT_TRUE(isFound(s.status)) << "frame " << i << ": " << statusName(s.status);
      ASSERT_TRUE(s.pose.has_value());
      worst = std::max(worst, cornerError(s.homography, h, scene.logo.size()));
      if (getenv("TRACE_TRACK"))
        printf("%d %s err=%.2f pts=%d inl=%d rms=%.2f det=%d\n", i, statusName(s.status),
               cornerError(s.homography, h, scene.logo.size()), s.points, s.inliers, s.error,
               s.detected);
      tracked += s.status == TrackingStatus::Tracked;
    }
    EXPECT_LT(worst, 3.0);
    EXPECT_GE(tracked, c.minTrackedShare * frames);
  }
}

}  // namespace
}  // namespace ar
