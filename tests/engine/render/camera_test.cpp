/*
 * Checks the camera's two conversions, from a pixel to a ray and from a world point to a pixel,
 * and the choice of the main camera. Pixels count from the bottom left, and a camera looks down
 * its local -Z. The conversions are tested first against angles worked out by hand, then against
 * each other.
 */
#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/core/engine.h"

using namespace engine;

namespace {

class CameraTest : public testing::Test {
 protected:
  CameraTest() {
    engine_.registerScene(0, "s", [](Scene&) {});
    scene_ = &engine_.loadSceneNow(0);
  }
  Engine engine_;
  Scene* scene_;
};

}  // namespace

TEST_F(CameraTest, TheCentreRayLooksDownLocalMinusZAndTheEdgesSpanTheFieldOfView) {
  auto& camera = scene_->createObject("camera").addComponent<Camera>();
  camera.fieldOfView = 60;
  const Ray centre = camera.screenPointToRay({540, 960});
  EXPECT_NEAR(centre.direction.z, -1, 1e-6f);
  const Ray top = camera.screenPointToRay({540, 1920});
  // Dividing y by -z gives the slope whatever the ray's length. The field of view is the full
  // vertical angle, so the top edge lies at half of 60 degrees, a slope of 0.577.
  EXPECT_NEAR(top.direction.y / -top.direction.z, std::tan(std::numbers::pi / 6), 1e-5);
  const Ray right = camera.screenPointToRay({1080, 960});  // narrower: the aspect is 1080 / 1920
  EXPECT_NEAR(right.direction.x / -right.direction.z,
              std::tan(std::numbers::pi / 6) * 1080.0 / 1920.0, 1e-5);
  const Ray bottomLeft = camera.screenPointToRay({0, 0});
  EXPECT_LT(bottomLeft.direction.x, 0);
  EXPECT_LT(bottomLeft.direction.y, 0);

  camera.gameObject().localEulerAngles = {0, 180, 0};  // now looking down +Z
  EXPECT_NEAR(camera.screenPointToRay({540, 960}).direction.z, 1, 1e-6f);
}

TEST_F(CameraTest, WorldToScreenPointUndoesScreenPointToRay) {
  GameObject& object = scene_->createObject("camera");
  object.localPosition = {1, 2, 3};
  object.localEulerAngles = {10, 20, 5};
  object.localScale = {3, 3, 3};  // scale does not change the view
  auto& camera = object.addComponent<Camera>();
  engine_.setScreen({720, 1280});
  // The last pixel lies outside the 720 by 1280 screen: the conversions must carry on past the
  // edges, not clamp.
  for (Vec2 pixel : {Vec2{360, 640}, Vec2{0, 0}, Vec2{700, 100}, Vec2{-50, 1500}}) {
    const Ray ray = camera.screenPointToRay(pixel);
    const Vec3 back = camera.worldToScreenPoint(ray.pointAt(7));
    EXPECT_NEAR(back.x, pixel.x, 1e-2f);
    EXPECT_NEAR(back.y, pixel.y, 1e-2f);
    EXPECT_GT(back.z, 0);
  }
  // A point behind the camera has a negative depth.
  const Ray centre = camera.screenPointToRay({360, 640});
  EXPECT_LT(camera.worldToScreenPoint(centre.pointAt(-2)).z, 0);
}

TEST_F(CameraTest, TheMainCameraIsTheFirstTaggedEnabledActiveOne) {
  EXPECT_EQ(Camera::main(engine_), nullptr);
  auto& untagged = scene_->createObject("a").addComponent<Camera>();
  // The other cameras leave isMain alone and still count as tagged, so it is true by default.
  untagged.isMain = false;
  GameObject& hidden = scene_->createObject("b");
  auto& hiddenCamera = hidden.addComponent<Camera>();
  auto& disabled = scene_->createObject("c").addComponent<Camera>();
  auto& main = scene_->createObject("d").addComponent<Camera>();
  hidden.setActive(false);
  disabled.setEnabled(false);
  EXPECT_EQ(Camera::main(engine_), &main);
  // Camera b was created before d, so it takes over as soon as its object is active again.
  hidden.setActive(true);
  EXPECT_EQ(Camera::main(*scene_), &hiddenCamera);
}
