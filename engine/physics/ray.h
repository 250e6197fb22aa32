#pragma once
// A ray in world space and what a ray test hit. Header only (the camera makes rays too).
#include "engine/core/vec3.h"

namespace engine {

class Collider;

struct Ray {
  Vec3 origin;
  Vec3 direction{0, 0, -1};  // unit length
  Vec3 pointAt(float distance) const {
    return {origin.x + direction.x * distance, origin.y + direction.y * distance,
            origin.z + direction.z * distance};
  }
};

struct RaycastHit {
  Collider* collider = nullptr;
  float distance = 0;  // world units from the ray's origin
  Vec3 point;          // world space
  Vec3 normal;         // world space, unit length, facing the ray's origin side
};

}  // namespace engine
