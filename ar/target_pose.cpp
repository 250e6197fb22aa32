#include "ar/target_pose.h"

#include <cmath>

#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/transform.h"
#include "engine/render/camera.h"

namespace ar {

namespace {

constexpr float kDefaultFovY = 60.0f;
constexpr double kPi = 3.14159265358979323846;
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

float screenFieldOfView(float cameraFovYDegrees, int pictureWidth, int pictureHeight,
                        engine::ScreenSize screen) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || screen.width <= 0 || screen.height <= 0)
    return cameraFovYDegrees;
  const double pictureAspect = static_cast<double>(pictureWidth) / pictureHeight;
  const double screenAspect = static_cast<double>(screen.width) / screen.height;
  // A picture wider than the screen shows its full height; a narrower one its full width, and
  // of its height the part with the screen's proportions.
  const double shownHeight = pictureAspect > screenAspect ? 1.0 : pictureAspect / screenAspect;
  const double halfFov = cameraFovYDegrees * kPi / 360.0;
  return static_cast<float>(std::atan(std::tan(halfFov) * shownHeight) * 360.0 / kPi);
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
