#pragma once
// The ray of a press: from the scene's main camera through the primary pointer's screen point,
// and the ray test of one listed collider up to the reach the touch behaviours use.
#include "engine/core/component.h"
#include "engine/physics/ray.h"
#include "engine/render/collider.h"

namespace app {

// How far a press reaches into the scene, in world units.
inline constexpr float kPressReach = 1000000.0f;

// The ray through the primary pointer's position; a NullReference failure when the scene has no
// main camera.
engine::Ray pressRay(const engine::Component& behaviour);

// Whether the ray hits that collider alone within kPressReach (a disabled collider, or one whose
// object is not shown, is never hit).
bool hits(const engine::Collider& collider, const engine::Ray& ray);

}  // namespace app
