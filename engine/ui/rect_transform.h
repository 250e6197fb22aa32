#pragma once
// Placement of a UI widget inside its parent: anchored position and size, in pixels.
#include "engine/assets/vec2.h"
#include "engine/core/component.h"

namespace engine {

class RectTransform : public Component {
 public:
  Vec2 anchoredPosition;
  Vec2 size{100, 100};
};

}  // namespace engine
