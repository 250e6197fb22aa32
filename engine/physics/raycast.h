#pragma once
// Ray tests against one collider alone, in world space: the collider's shape placed by its
// object's world transform (position, rotation, scale, every parent). Only hittable colliders
// (enabled, object active in the scene; Collider::isHittable) are hit. A ray that starts inside a
// box or sphere hits its surface on the way out; a hit needs 0 ≤ distance ≤ maxDistance.
//
// Box: BoxCollider (engine/render/box_collider.h), center and size in local space.
// Sphere: SphereCollider; mesh: MeshCollider (triangles, both sides).
#include <optional>
#include <vector>

#include "engine/physics/ray.h"
#include "engine/render/collider.h"

namespace engine {

// The nearest hit of `ray` on `collider` within `maxDistance`, or nothing.
std::optional<RaycastHit> raycast(const Collider& collider, const Ray& ray, float maxDistance);

// The nearest hit among `colliders` (null entries skipped), or nothing.
std::optional<RaycastHit> raycastNearest(const std::vector<Collider*>& colliders, const Ray& ray,
                                         float maxDistance);

}  // namespace engine
