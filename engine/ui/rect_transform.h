#pragma once
// Placement of a UI widget inside its parent: anchored position and size, in pixels.
#include "engine/assets/vec2.h"
#include "engine/core/component.h"

namespace engine {

class RectTransform : public Component {
 public:
  Vec2 anchoredPosition;
  Vec2 size{100, 100};

  // The layout rule: anchors as fractions of the parent's rectangle, the pivot as a fraction of
  // this one, the offsets of the corners from the anchors and the size beyond the anchors' span.
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 offsetMin;
  Vec2 offsetMax;
  Vec2 sizeDelta{100, 100};

  // Anchors from (0, 0) to (1, 1), both offsets and the size delta (0, 0): the whole parent.
  void stretchOverParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    offsetMin = {0, 0};
    offsetMax = {0, 0};
    sizeDelta = {0, 0};
  }
};

}  // namespace engine
