/*
 * Builds a ray from the main camera through the current pointer position and tests a single
 * collider against it within kPressReach; without a main camera it throws engine::NullReference
 * instead of returning a ray.
 */
#include "app/content/press_ray.h"

#include "engine/core/engine.h"
#include "engine/core/failures.h"
#include "engine/physics/raycast.h"
#include "engine/render/camera.h"

namespace app {

engine::Ray pressRay(const engine::Component& behaviour) {
  const engine::Engine& engine = behaviour.engine();
  const engine::Camera* camera = engine::Camera::main(engine);
  if (!camera) throw engine::NullReference("there is no main camera to cast the press from");
  return camera->screenPointToRay(engine.touchInput().pointerPosition());
}

bool hits(const engine::Collider& collider, const engine::Ray& ray) {
  return engine::raycast(collider, ray, kPressReach).has_value();
}

}  // namespace app
