#pragma once
// A camera: a perspective view from its object. It looks down its object's local -Z axis with
// local +Y up (the OpenGL convention; the window renderer draws with viewMatrix() and
// projectionMatrix()). The object's scale does not affect the view.
//
// Screen points are pixels of Engine::screen() with the origin at the bottom left and y upward,
// as TouchInput reports touches; (0, 0) is the bottom-left corner of the bottom-left pixel, the
// screen centre is (width / 2, height / 2).
//
// The main camera (Camera::main) is the first camera in scene order whose `isMain` is set, that
// is enabled and whose object is active in the scene.
#include <optional>

#include "engine/assets/vec2.h"
#include "engine/core/component.h"
#include "engine/core/vec3.h"
#include "engine/math/matrix4.h"
#include "engine/physics/ray.h"

namespace engine {

class Engine;
class Scene;

class Camera : public Component {
 public:
  // Vertical field of view in degrees.
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  // Tagged as the main camera (the default; clear it for other cameras).
  bool isMain = true;

  // The main camera of the scene, or nullptr.
  static Camera* main(const Scene& scene);
  // The main camera of the engine's current scene, or nullptr.
  static Camera* main(const Engine& engine);

  // Screen width / height (of Engine::screen()).
  float aspect() const;
  // World → camera space (the inverse of the object's world transform without scale).
  Matrix4 viewMatrix() const;
  Matrix4 projectionMatrix() const;

  // The ray from the camera's position through the screen point, in world space (unit
  // direction); `pixel` may lie outside the screen.
  Ray screenPointToRay(Vec2 pixel) const;
  // Where a world point shows: x, y in screen pixels (as above), z its distance in front of the
  // camera along the view axis in world units (negative behind the camera).
  Vec3 worldToScreenPoint(Vec3 world) const;

  std::shared_ptr<Component> clone() const override { return std::make_shared<Camera>(*this); }
};

}  // namespace engine
