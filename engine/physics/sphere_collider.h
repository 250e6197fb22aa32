#pragma once
// A sphere-shaped collider in its object's local space. In the world its radius scales with the
// largest absolute component of the object's lossy scale (a sphere stays a sphere).
#include "engine/core/vec3.h"
#include "engine/render/collider.h"

namespace engine {

class SphereCollider : public Collider {
 public:
  SphereCollider() = default;
  SphereCollider(Vec3 center, float radius) : center(center), radius(radius) {}
  Vec3 center;
  float radius = 0.5f;

  std::shared_ptr<Component> clone() const override {
    return std::make_shared<SphereCollider>(*this);
  }
};

}  // namespace engine
