#pragma once
// A box-shaped collider, in the object's local space.
#include <memory>

#include "engine/core/vec3.h"
#include "engine/render/collider.h"

namespace engine {

class BoxCollider : public Collider {
 public:
  BoxCollider() = default;
  explicit BoxCollider(Vec3 size) : size(size) {}
  Vec3 center;
  Vec3 size{1, 1, 1};

  std::shared_ptr<Component> clone() const override { return std::make_shared<BoxCollider>(*this); }
};

}  // namespace engine
