#pragma once
// Placement of a UI widget inside its parent: anchored position and size, in pixels.
#include "engine/assets/vec2.h"
#include "engine/core/component.h"

namespace engine {

// The rectangle is `size` large and centred on the parent's anchor point moved by
// anchoredPosition. `anchor` is that point of the parent's rectangle, from (0, 0) its bottom left
// to (1, 1) its top right; the centre by default. Units are the reference pixels of the canvas
// (see ui_layout.h), y upward. A widget without a RectTransform covers its parent's rectangle.
class RectTransform : public Component {
 public:
  Vec2 anchoredPosition;
  Vec2 size{100, 100};
  Vec2 anchor{0.5f, 0.5f};
};

}  // namespace engine
