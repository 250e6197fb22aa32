// Where the scripted AR engine shows a target: its default pose in front of the main camera, and
// a scripted pose in camera space.
#include "ar/target_pose.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/quaternion.h"
#include "engine/math/transform.h"
#include "engine/math/vec_math.h"
#include "engine/render/camera.h"

namespace {

struct CameraScene {
  explicit CameraScene(engine::ScreenSize screen) {
    engine.setScreen(screen);
    engine.registerScene(0, "view", [this](engine::Scene& s) {
      eye = &s.createObject("eye");
      camera = &eye->addComponent<engine::Camera>();
      target = &s.createObject("target");
    });
    engine.loadSceneNow(0);
  }
  engine::Engine engine;
  engine::GameObject* eye = nullptr;
  engine::Camera* camera = nullptr;
  engine::GameObject* target = nullptr;
};

TEST(TargetPose, TheDefaultPoseShowsTheOriginAtTheCentreAndOneUnitAsAThirdOfTheWidth) {
  const engine::ScreenSize screens[] = {{1080, 1920}, {720, 1280}, {1920, 1080}};
  for (const engine::ScreenSize screen : screens) {
    CameraScene view(screen);
    ar::applyPose(*view.target, ar::defaultTargetPose(view.engine));
    const engine::Vec3 origin = engine::worldPosition(*view.target);
    const engine::Vec3 centre = view.camera->worldToScreenPoint(origin);
    EXPECT_NEAR(centre.x, screen.width / 2.0, 0.01) << screen.width;
    EXPECT_NEAR(centre.y, screen.height / 2.0, 0.01) << screen.width;
    const engine::Vec3 left = view.camera->worldToScreenPoint(origin - engine::Vec3{0.5f, 0, 0});
    const engine::Vec3 right = view.camera->worldToScreenPoint(origin + engine::Vec3{0.5f, 0, 0});
    EXPECT_NEAR(right.x - left.x, screen.width / 3.0, 0.5) << screen.width;
    // Upright and facing the camera: the target's y is the camera's up, its z toward the camera.
    EXPECT_EQ(view.target->localEulerAngles, (engine::Vec3{0, 0, 0}));
  }
  EXPECT_NEAR(ar::defaultTargetPose(60, {1080, 1920}).position.z, -4.6188f, 1e-3f);
}

TEST(TargetPose, AScriptedPoseIsInTheCamerasSpace) {
  CameraScene view({1080, 1920});
  // A camera moved and turned: the pose follows it.
  view.eye->localPosition = {1, 2, 3};
  view.eye->localEulerAngles = {0, 90, 0};
  ar::applyPose(*view.target, ar::TargetPose{{0, 0, -2}, {0, 30, 0}});
  // Two metres straight ahead of a camera turned 90° about y (looking down world −x).
  EXPECT_TRUE(engine::nearlyEqual(engine::worldPosition(*view.target), {-1, 2, 3}, 1e-4f));
  EXPECT_NEAR(view.target->localEulerAngles.y, 120, 1e-3);
  const engine::Vec3 onScreen =
      view.camera->worldToScreenPoint(engine::worldPosition(*view.target));
  EXPECT_NEAR(onScreen.x, 540, 0.01);
  EXPECT_NEAR(onScreen.z, 2, 1e-4);
}

}  // namespace
