/*
 * Finds the scene's main camera and converts between world space and screen pixels.
 * screenPointToRay() and worldToScreenPoint() are built from the same parts (the object's
 * placement without scale, the half-angle tangent and the aspect), so a change to one needs the
 * matching change in the other. The camera keeps no matrices: each call derives them from the
 * object and the engine's screen.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/math/transform.h"
#include "engine/math/vec_math.h"

namespace engine {

namespace {

// The camera's placement without scale: rotation and position of its object in the world.
Matrix4 cameraToWorld(const GameObject& object) {
  return Matrix4::trs(worldPosition(object), worldRotation(object), {1, 1, 1});
}

// The screen's size in pixels, at least 1 × 1 (a host may report an empty window).
std::pair<float, float> screenPixels(const Engine& engine) {
  const ScreenSize s = engine.screen();
  return {static_cast<float>(std::max(s.width, 1)), static_cast<float>(std::max(s.height, 1))};
}

float tanHalfFov(float fovYDegrees) {
  // Dividing by 360 instead of 180 halves the angle as it turns into radians: 60 degrees gives
  // tan(30°) ≈ 0.577.
  return std::tan(fovYDegrees * std::numbers::pi_v<float> / 360.0f);
}

}  // namespace

Camera* Camera::main(const Scene& scene) {
  Camera* found = nullptr;
  scene.forEachObject([&](GameObject& o) {
    // Returning ends only this object's visit, so the test of found is what keeps the first match.
    if (found || !o.activeInHierarchy() || o.isDestroyed()) return;
    for (const auto& c : o.components())
      if (auto* camera = dynamic_cast<Camera*>(c.get());
          camera && camera->isMain && camera->isActiveAndEnabled()) {
        found = camera;
        return;
      }
  });
  return found;
}

Camera* Camera::main(const Engine& engine) {
  return engine.scene() ? main(*engine.scene()) : nullptr;
}

float Camera::aspect() const {
  const ScreenSize s = engine().screen();
  return s.width > 0 && s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height)
                                     : 1.0f;
}

Matrix4 Camera::viewMatrix() const {
  return cameraToWorld(gameObject()).inverse();
}

Matrix4 Camera::projectionMatrix() const {
  return Matrix4::perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Ray Camera::screenPointToRay(Vec2 pixel) const {
  const auto [width, height] = screenPixels(engine());
  // Normalised device coordinates −1 … 1 across the screen.
  const float ndcX = 2.0f * pixel.x / width - 1.0f;
  const float ndcY = 2.0f * pixel.y / height - 1.0f;
  const float t = tanHalfFov(fieldOfView);
  // A point on the plane one unit ahead: on 800 × 600 at 60 degrees, pixel (800, 300) gives
  // (0.770, 0, -1).
  const Vec3 local{ndcX * t * aspect(), ndcY * t, -1.0f};
  const Matrix4 toWorld = cameraToWorld(gameObject());
  Ray ray;
  ray.origin = toWorld.transformPoint({});
  ray.direction = normalized(toWorld.transformDirection(local));
  return ray;
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  const auto [width, height] = screenPixels(engine());
  const Vec3 local = viewMatrix().transformPoint(world);
  const float depth = -local.z;
  const float t = tanHalfFov(fieldOfView);
  // A point level with the camera has no projection, and the divisions below would be by zero.
  if (depth == 0) return {0, 0, 0};
  const float ndcX = local.x / (depth * t * aspect());
  const float ndcY = local.y / (depth * t);
  return {(ndcX + 1.0f) * 0.5f * width, (ndcY + 1.0f) * 0.5f * height, depth};
}

}  // namespace engine
