#pragma once
// A collider: the shape that ray tests hit on its object.
//
// Enabled flag: the component's own flag (Component::enabled / setEnabled), settable on hidden
// objects too. A collider takes part in ray tests while it is enabled and its object is active in
// the scene (isHittable).
#include "engine/core/component.h"
#include "engine/math/transform_cache.h"

namespace engine {

class Collider : public Component {
 public:
  bool isHittable() const { return isActiveAndEnabled(); }

  // The world matrices of the collider's object, kept between ray tests (see transform_cache.h).
  WorldTransformCache& worldTransform() const { return worldTransform_; }

 private:
  mutable WorldTransformCache worldTransform_;
};

}  // namespace engine
