#include "ar/target_pose.h"

#include <cmath>

#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/transform.h"
#include "engine/render/camera.h"

namespace ar {

namespace {

constexpr float kDefaultFovY = 60.0f;
// A 1-unit object spans this share of the screen's width at the default pose.
constexpr float kShareOfWidth = 1.0f / 3.0f;

}  // namespace

TargetPose defaultTargetPose(float fovYDegrees, engine::ScreenSize screen) {
  const float aspect = static_cast<float>(screen.width) / static_cast<float>(screen.height);
  // The visible width at distance d is 2 d tan(fov / 2) · aspect; 1 unit is a third of it.
  const float halfFov = fovYDegrees * 3.14159265358979f / 360.0f;
  const float distance = 1.0f / (kShareOfWidth * 2.0f * std::tan(halfFov) * aspect);
  return TargetPose{{0, 0, -distance}, {0, 0, 0}};
}

TargetPose defaultTargetPose(const engine::Engine& engine) {
  const engine::Camera* camera = engine::Camera::main(engine);
  return defaultTargetPose(camera ? camera->fieldOfView : kDefaultFovY, engine.screen());
}

void applyPose(engine::GameObject& target, const TargetPose& pose) {
  const engine::Matrix4 inCamera = engine::Matrix4::trs(
      pose.position, engine::Quaternion::fromEuler(pose.eulerDegrees), {1, 1, 1});
  engine::Matrix4 world = inCamera;
  if (const engine::Camera* camera = engine::Camera::main(target.scene().engine())) {
    const engine::GameObject& eye = camera->gameObject();
    world =
        engine::Matrix4::trs(engine::worldPosition(eye), engine::worldRotation(eye), {1, 1, 1}) *
        inCamera;
  }
  const engine::Matrix4 local =
      target.parent() ? engine::worldToLocal(*target.parent()) * world : world;
  engine::Vec3 position, scale;
  engine::Quaternion rotation;
  engine::decompose(local, position, rotation, scale);
  target.localPosition = position;
  engine::setLocalRotation(target, rotation);
}

}  // namespace ar
