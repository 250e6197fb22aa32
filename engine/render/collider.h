#pragma once
// A collider: the shape that ray tests hit on its object.
//
// Enabled flag: the component's own flag (Component::enabled / setEnabled), settable on hidden
// objects too. A collider takes part in ray tests while it is enabled and its object is active in
// the scene (isHittable).
#include "engine/core/component.h"

namespace engine {

class Collider : public Component {
 public:
  bool isHittable() const { return isActiveAndEnabled(); }
};

}  // namespace engine
