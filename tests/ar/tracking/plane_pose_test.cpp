#include "ar/tracking/plane_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>

#include "engine/math/vec_math.h"

namespace ar {
namespace {

const PlaneSize kLogo{{320, 240}, 0.2};  // 20 cm × 15 cm

PlanePose poseOf(engine::Vec3 position, engine::Vec3 euler) {
  return {position, engine::Quaternion::fromEuler(euler)};
}

struct PoseCase {
  const char* name;
  PlanePose pose;
};

const PoseCase kPoses[] = {
    {"straight ahead", poseOf({0, 0, -0.5f}, {0, 0, 0})},
    {"tilted back 35 degrees", poseOf({0.02f, -0.03f, -0.6f}, {-35, 0, 0})},
    {"turned 40 degrees about the view axis, off centre",
     poseOf({-0.08f, 0.05f, -0.7f}, {0, 0, 40})},
    {"yawed 50 degrees and far", poseOf({0.1f, 0, -1.5f}, {10, 50, -20})},
    {"close and slanted", poseOf({0, 0.02f, -0.25f}, {25, -30, 170})},
};

// The pose found from the homography of a known pose is that pose.
TEST(PlanePose, HomographyOfAPoseGivesThePoseBack) {
  const CameraIntrinsics camera;
  for (const auto& c : kPoses) {
    SCOPED_TRACE(c.name);
    const cv::Matx33d h = homographyFromPose(c.pose, kLogo, camera);
    const auto found = poseFromHomography(h, kLogo, camera);
    ASSERT_TRUE(found.has_value());
    EXPECT_LT(engine::distance(found->position, c.pose.position), 1e-5f);
    EXPECT_LT(engine::angleBetween(found->rotation, c.pose.rotation), 0.01f);
    // A homography is only known up to scale, sign included.
    const auto negated = poseFromHomography(h * -3.0, kLogo, camera);
    ASSERT_TRUE(negated.has_value());
    EXPECT_LT(engine::distance(negated->position, c.pose.position), 1e-5f);
  }
}

// Drawn through the engine's own camera (its perspective matrix, y up, looking down -Z), the
// logo's corners land where the homography puts the picture's corners (y down from the top).
TEST(PlanePose, AgreesWithTheEngineCamera) {
  const CameraIntrinsics camera{640, 480, 52.0f};
  const engine::Matrix4 projection =
      engine::Matrix4::perspective(camera.fieldOfView, 640.0f / 480.0f, 0.05f, 100.0f);
  const float w = 0.1f, h = 0.075f;  // half the logo's size in metres
  // Logo frame corners (x right, y up) and the picture pixels they are.
  const struct {
    engine::Vec3 logo;
    cv::Point2d picture;
  } corners[] = {{{-w, h, 0}, {0, 0}},
                 {{w, h, 0}, {320, 0}},
                 {{w, -h, 0}, {320, 240}},
                 {{-w, -h, 0}, {0, 240}}};
  for (const auto& c : kPoses) {
    SCOPED_TRACE(c.name);
    const cv::Matx33d homography = homographyFromPose(c.pose, kLogo, camera);
    for (const auto& corner : corners) {
      const engine::Vec3 ndc = projection.projectPoint(c.pose.matrix().transformPoint(corner.logo));
      const cv::Point2d engineShown((ndc.x + 1) / 2 * 640, (1 - ndc.y) / 2 * 480);
      EXPECT_LT(cv::norm(engineShown - mapPoint(homography, corner.picture)), 1e-2);
    }
  }
  // Upright and straight ahead: the picture's top-left corner shows up and to the left.
  const cv::Point2d topLeft = mapPoint(homographyFromPose(kPoses[0].pose, kLogo, camera), {0, 0});
  EXPECT_LT(topLeft.x, 320);
  EXPECT_LT(topLeft.y, 240);
}

TEST(PlanePose, RefusesWhatCannotBeAFrontView) {
  const CameraIntrinsics camera;
  const cv::Matx33d front = homographyFromPose(kPoses[1].pose, kLogo, camera);
  const cv::Matx33d mirror(-1, 0, 320, 0, 1, 0, 0, 0, 1);  // the picture flipped left to right
  const double nan = std::nan("");
  const struct {
    const char* name;
    cv::Matx33d homography;
  } cases[] = {
      {"zero", cv::Matx33d::zeros()},
      {"not finite", cv::Matx33d(1, 0, 0, 0, nan, 0, 0, 0, 1)},
      {"rank one", cv::Matx33d(1, 1, 1, 1, 1, 1, 1, 1, 1)},
      {"mirrored: the back of the print", front * mirror},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(poseFromHomography(c.homography, kLogo, camera).has_value());
  }
  EXPECT_FALSE(poseFromHomography(front, {{0, 240}, 0.2}, camera).has_value());
  EXPECT_FALSE(poseFromHomography(front, {{320, 240}, 0}, camera).has_value());
}

TEST(PlanePose, FocalLengthFollowsTheFieldOfView) {
  EXPECT_NEAR((CameraIntrinsics{640, 480, 60}.focalLength()), 240 / std::tan(M_PI / 6), 1e-9);
  EXPECT_NEAR((CameraIntrinsics{640, 480, 90}.focalLength()), 240, 1e-9);
  const cv::Matx33d k = CameraIntrinsics{1280, 720, 60}.matrix();
  EXPECT_DOUBLE_EQ(k(0, 2), 640);
  EXPECT_DOUBLE_EQ(k(1, 2), 360);
  EXPECT_DOUBLE_EQ(k(0, 0), k(1, 1));
}

}  // namespace
}  // namespace ar
