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
      tracked += s.status == TrackingStatus::Tracked;
    }
    EXPECT_LT(worst, 3.0);
    EXPECT_GE(tracked, c.minTrackedShare * frames);
  }
}

// Statuses in order, repeats collapsed.
std::vector<TrackingStatus> collapsed(const std::vector<TrackingStatus>& all) {
  std::vector<TrackingStatus> out;
  for (auto s : all)
    if (out.empty() || out.back() != s) out.push_back(s);
  return out;
}

// The card slides out of the view to the right and comes back: tracked, extended tracked while
// partly out, no pose once gone (after the coasting frames), found again and tracked.
TEST(LogoTracker, StatusFollowsTheLogoOutOfViewAndBack) {
  Scene scene;
  LogoTracker tracker(scene.logo, {.logoWidthMetres = kLogoWidth});
  // At 0.45 m the frame's right edge is 0.346 m right of the centre; the card is 0.2 m wide.
  std::vector<double> xs;
  for (int i = 0; i <= 40; ++i) xs.push_back(0.015 * i);  // out, 14 px a frame
  for (int i = 0; i < 10; ++i) xs.push_back(0.6);         // gone
  for (int i = 40; i >= 0; --i) xs.push_back(0.015 * i);  // back
  std::vector<TrackingStatus> statuses;
  bool halfOutSeen = false, redetected = false;
  for (size_t i = 0; i < xs.size(); ++i) {
    const PlanePose truth = poseAt(xs[i], 0, 0.45);
    const cv::Matx33d h = scene.homography(truth);
    const LogoTrackState& s =
        i == 0 ? tracker.start(scene.frame(truth)) : tracker.track(scene.frame(truth));
    statuses.push_back(s.status);
    EXPECT_EQ(s.pose.has_value(), s.status != TrackingStatus::NoPose) << "frame " << i;
    if (std::abs(xs[i] - 0.345) < 0.008 && i < 41) {  // half out of view, going
      halfOutSeen = true;
      EXPECT_EQ(s.status, TrackingStatus::ExtendedTracked);
      EXPECT_EQ(s.detail, StatusDetail::NotObserved);
      EXPECT_LT(cornerError(s.homography, h, scene.logo.size()), 3.0);
    }
    if (i >= 41 + static_cast<size_t>(tracker.options().coastFrames) && i < 51) {
      EXPECT_EQ(s.status, TrackingStatus::NoPose) << "frame " << i;
    }
    redetected = redetected || (i > 50 && s.detected);
  }
  EXPECT_TRUE(halfOutSeen);
  EXPECT_TRUE(redetected);
  EXPECT_EQ(statuses.back(), TrackingStatus::Tracked);
  EXPECT_LT(cornerError(tracker.state().homography, scene.homography(poseAt(0, 0, 0.45)),
                        scene.logo.size()),
            1.5);
  const auto order = collapsed(statuses);
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(order[0], TrackingStatus::Tracked);
  EXPECT_EQ(order[1], TrackingStatus::ExtendedTracked);
  EXPECT_EQ(order[2], TrackingStatus::NoPose);
  EXPECT_EQ(order.back(), TrackingStatus::Tracked);
}

// A hand over most of the card: poorly seen, so extended tracked with too few features; tracked
// again when the hand goes.
TEST(LogoTracker, AMostlyCoveredLogoIsExtendedTracked) {
  Scene scene;
  LogoTracker tracker(scene.logo, {.logoWidthMetres = kLogoWidth});
  const PlanePose truth = poseAt(0.01, 0.01, 0.45, {10, -15, 5});
  const cv::Matx33d h = scene.homography(truth);
  const cv::Rect box = logoBox(h, scene.logo.size());
  const FrameLook covered{
      .occluder = {box.x - 10, box.y - 10, box.width * 3 / 4 + 10, box.height + 20}};
  ASSERT_EQ(tracker.start(scene.frame(truth)).status, TrackingStatus::Tracked);
  for (int i = 0; i < 5; ++i) {
    const LogoTrackState& s = tracker.track(scene.frame(truth, covered));
    ASSERT_EQ(s.status, TrackingStatus::ExtendedTracked) << "frame " << i;
    EXPECT_EQ(s.detail, StatusDetail::InsufficientFeatures);
    EXPECT_LT(cornerError(s.homography, h, scene.logo.size()), 3.0);
  }
  for (int i = 0; i < 3; ++i) tracker.track(scene.frame(truth));
  EXPECT_EQ(tracker.state().status, TrackingStatus::Tracked);
  EXPECT_LT(cornerError(tracker.state().homography, h, scene.logo.size()), 1.0);
}

// A card swinging fast enough to smear 15 px: still followed, but reported as poorly seen.
TEST(LogoTracker, MotionBlurIsExcessiveMotion) {
  Scene scene;
  LogoTracker tracker(scene.logo, {.logoWidthMetres = kLogoWidth});
  const int frames = 30;
  int smeared = 0;
  for (int i = 0; i < frames; ++i) {
    const PlanePose truth = poseAt(0.06 * std::sin(kTwoPi * i / 60), 0, 0.45, {10, 15, 5});
    const cv::Matx33d h = scene.homography(truth);
    const LogoTrackState& s =
        i == 0 ? tracker.start(scene.frame(truth))
               : tracker.track(scene.frame(truth, {.motionBlur = 15, .noiseSigma = 3}));
    ASSERT_TRUE(isFound(s.status)) << "frame " << i;
    EXPECT_LT(cornerError(s.homography, h, scene.logo.size()), 8.0) << "frame " << i;
    smeared += s.detail == StatusDetail::ExcessiveMotion;
  }
  EXPECT_GE(smeared, frames / 2);
}

// The card jerks 100 px between two frames (a shaken camera): followed or found again at once.
TEST(LogoTracker, KeepsUpWithASuddenJerk) {
  Scene scene;
  LogoTracker tracker(scene.logo, {.logoWidthMetres = kLogoWidth});
  const PlanePose before = poseAt(-0.05, 0, 0.45, {10, 10, 0});
  const PlanePose after = poseAt(0.06, 0.03, 0.45, {10, 10, 12});
  ASSERT_EQ(tracker.start(scene.frame(before)).status, TrackingStatus::Tracked);
  const LogoTrackState& s = tracker.track(scene.frame(after, {.blurSigma = 1.0}));
  EXPECT_EQ(s.status, TrackingStatus::Tracked);
  EXPECT_LT(cornerError(s.homography, scene.homography(after), scene.logo.size()), 2.0);
}

struct KnownPose {
  const char* name;
  PlanePose pose;
};

// The pose of a card at a known distance and angle, found from scratch (ORB) or from a rough
// homography a recogniser might give (corners a few pixels off), then held on still frames.
TEST(LogoTracker, GivesTheKnownPoseOfTheCard) {
  const KnownPose poses[] = {
      {"straight ahead at 40 cm", poseAt(0, 0, 0.4)},
      {"tilted back 35 degrees at 50 cm", poseAt(0.02, -0.02, 0.5, {-35, 0, 0})},
      {"turned 45 degrees to the side at 45 cm", poseAt(-0.03, 0.01, 0.45, {0, 45, 0})},
      {"upside down and slanted", poseAt(0.0, 0.03, 0.42, {20, 15, 180})},
  };
  for (const auto& c : poses) {
    for (bool fromRough : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (fromRough ? ", from a rough homography" : ", found by features"));
      Scene scene;
      LogoTracker tracker(scene.logo, {.logoWidthMetres = kLogoWidth});
      const cv::Matx33d h = scene.homography(c.pose);
      std::optional<cv::Matx33d> rough;
      if (fromRough)
        rough = cv::Matx33d(1, 0, 3, 0, 1, -4, 0, 0, 1) * h *
                cv::Matx33d(1.02, 0, 0, 0, 0.99, 0, 0, 0, 1);
      tracker.start(scene.frame(c.pose, {.noiseSigma = 4}), rough);
      for (int i = 0; i < 4; ++i) tracker.track(scene.frame(c.pose, {.noiseSigma = 4}));
      const LogoTrackState& s = tracker.state();
      ASSERT_EQ(s.status, TrackingStatus::Tracked);
      ASSERT_TRUE(s.pose.has_value());
      EXPECT_LT(engine::distance(s.pose->position, c.pose.position), 0.005f);
      EXPECT_LT(engine::angleBetween(s.pose->rotation, c.pose.rotation), 1.5f);
      EXPECT_LT(cornerError(s.homography, h, scene.logo.size()), 1.0);
    }
  }
}

// Pose jitter on a still card in a noisy camera: the corners drawn from the pose stay within a
// fraction of a pixel of where they sit on average.
TEST(LogoTracker, StillCardHoldsStillUnderNoise) {
  Scene scene;
  LogoTracker tracker(scene.logo, {.logoWidthMetres = kLogoWidth});
  const PlanePose truth = poseAt(0.02, -0.01, 0.5, {-20, 10, 8});
  const CameraIntrinsics camera;
  std::vector<std::vector<cv::Point2d>> shown;
  for (int i = 0; i < 30; ++i) {
    const cv::Mat frame = scene.frame(truth, {.noiseSigma = 6});
    const LogoTrackState& s = i == 0 ? tracker.start(frame) : tracker.track(frame);
    ASSERT_EQ(s.status, TrackingStatus::Tracked) << "frame " << i;
    const cv::Matx33d fromPose =
        homographyFromPose(*s.pose, {scene.logo.size(), kLogoWidth}, camera);
    std::vector<cv::Point2d> corners;
    for (const cv::Point2d p :
         {cv::Point2d(0, 0), cv::Point2d(320, 0), cv::Point2d(320, 240), cv::Point2d(0, 240)})
      corners.push_back(mapPoint(fromPose, p));
    shown.push_back(corners);
  }
  double jitter = 0;
  for (int k = 0; k < 4; ++k) {
    cv::Point2d mean(0, 0);
    for (const auto& c : shown) mean += c[k] * (1.0 / shown.size());
    for (const auto& c : shown) jitter = std::max(jitter, cv::norm(c[k] - mean));
  }
  EXPECT_LT(jitter, 0.5);
}

TEST(LogoTracker, RefusesPicturesItCannotUse) {
  const struct {
    const char* name;
    cv::Mat picture;
  } cases[] = {
      {"empty", cv::Mat()},
      {"floating point", cv::Mat(240, 320, CV_32F, cv::Scalar(0.5))},
      {"two channels", cv::Mat(240, 320, CV_8UC2, cv::Scalar(9, 9))},
      {"too small", artest::makeLogo()(cv::Rect(100, 100, 24, 24)).clone()},
      {"too large", cv::Mat(4097, 64, CV_8U, cv::Scalar(0))},
      {"plain grey, nothing to hold on to", cv::Mat(240, 320, CV_8U, cv::Scalar(128))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(LogoTracker(c.picture), std::invalid_argument);
  }
  const LogoTrackerOptions badOptions[] = {
      {.logoWidthMetres = 0}, {.fieldOfView = 180},
      {.minInliers = 3},      {.maxPoints = 20},  // below minTrackedInliers
      {.coastFrames = -1},    {.maxForwardBackwardError = 0},
  };
  for (const auto& o : badOptions)
    EXPECT_THROW(LogoTracker(artest::makeLogo(), o), std::invalid_argument);
  LogoTracker tracker(artest::makeLogo());
  EXPECT_THROW(tracker.track(cv::Mat()), std::invalid_argument);
  EXPECT_THROW(tracker.track(cv::Mat(480, 640, CV_16U, cv::Scalar(0))), std::invalid_argument);
  EXPECT_EQ(tracker.state().status, TrackingStatus::NoPose);
}

// No logo in view: no pose, frame after frame; when it shows up (in a colour frame) it is found.
// A homography handed in that cannot be right is not taken; the tracker looks for itself.
TEST(LogoTracker, FindsTheLogoOnlyWhereItIs) {
  Scene scene;
  LogoTracker tracker(scene.logo, {.logoWidthMetres = kLogoWidth});
  const PlanePose truth = poseAt(-0.02, 0.02, 0.5, {15, 0, 0});
  const cv::Matx33d h = scene.homography(truth);
  EXPECT_EQ(tracker.start(scene.background, h).status, TrackingStatus::NoPose);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(tracker.track(scene.background).status, TrackingStatus::NoPose);
  cv::Mat colour;
  cv::cvtColor(scene.frame(truth), colour, cv::COLOR_GRAY2BGR);
  const LogoTrackState& found = tracker.track(colour);
  EXPECT_EQ(found.status, TrackingStatus::Tracked);
  EXPECT_TRUE(found.detected);
  EXPECT_LT(cornerError(found.homography, h, scene.logo.size()), 1.0);

  const cv::Matx33d mirrored = h * cv::Matx33d(-1, 0, 320, 0, 1, 0, 0, 0, 1);
  for (const auto& wrong :
       {cv::Matx33d::zeros(), mirrored, cv::Matx33d(1, 0, 5000, 0, 1, 0, 0, 0, 1)}) {
    const LogoTrackState& s = tracker.start(scene.frame(truth), wrong);
    EXPECT_EQ(s.status, TrackingStatus::Tracked);
    EXPECT_LT(cornerError(s.homography, h, scene.logo.size()), 1.0);
  }
}

// Frames of another size (the camera switched resolution): the logo is found again in them, with
// the intrinsics of the new size.
TEST(LogoTracker, CopesWithAChangeOfFrameSize) {
  Scene scene;
  LogoTracker tracker(scene.logo, {.logoWidthMetres = kLogoWidth});
  const PlanePose truth = poseAt(0, 0, 0.3, {0, 20, 0});
  ASSERT_EQ(tracker.start(scene.frame(truth)).status, TrackingStatus::Tracked);
  const CameraIntrinsics small{320, 240, 60};
  const cv::Matx33d h = artest::homographyOf(truth, scene.logo, kLogoWidth, small);
  cv::RNG rng(3);
  const cv::Mat background = artest::makeBackground({320, 240});
  for (int i = 0; i < 3; ++i)
    tracker.track(artest::renderFrame(scene.logo, background, h, {}, rng));
  const LogoTrackState& s = tracker.state();
  ASSERT_EQ(s.status, TrackingStatus::Tracked);
  EXPECT_LT(cornerError(s.homography, h, scene.logo.size()), 1.5);
  EXPECT_LT(engine::distance(s.pose->position, truth.position), 0.01f);
}

}  // namespace
}  // namespace ar
