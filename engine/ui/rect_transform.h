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
  // this one, and the size beyond the anchors' span.
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};

  // The corners' distances from their anchors: the lower left one from anchorMin and the upper
  // right one from anchorMax. They follow from anchoredPosition, sizeDelta and the pivot; setting
  // one moves that corner alone (the other stays where it is).
  Vec2 offsetMin() const {
    return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
  }
  Vec2 offsetMax() const {
    return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
            anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
  }
  void setOffsetMin(Vec2 offset) {
    const Vec2 now = offsetMin();
    const Vec2 move{offset.x - now.x, offset.y - now.y};
    sizeDelta = {sizeDelta.x - move.x, sizeDelta.y - move.y};
    anchoredPosition = {anchoredPosition.x + move.x * (1 - pivot.x),
                        anchoredPosition.y + move.y * (1 - pivot.y)};
  }
  void setOffsetMax(Vec2 offset) {
    const Vec2 now = offsetMax();
    const Vec2 move{offset.x - now.x, offset.y - now.y};
    sizeDelta = {sizeDelta.x + move.x, sizeDelta.y + move.y};
    anchoredPosition = {anchoredPosition.x + move.x * pivot.x,
                        anchoredPosition.y + move.y * pivot.y};
  }

  // Anchors from (0, 0) to (1, 1), both offsets and the size delta (0, 0): the whole parent.
  void stretchOverParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    setOffsetMin({0, 0});
    setOffsetMax({0, 0});
    sizeDelta = {0, 0};
  }
};

}  // namespace engine
