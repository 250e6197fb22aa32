#pragma once
// Where the UI is on the screen, and in what order it is drawn and touched.
//
// The UI is laid out on a reference portrait screen of 1080×1920 pixels and scaled to the real
// screen by min(width / 1080, height / 1920), so it keeps its proportions; a top canvas covers
// the whole screen (on a wider or taller screen its rectangle is larger than the reference in one
// direction, and centred widgets stay centred). Rectangles are in screen pixels with the origin at
// the bottom left and y upward, as touch positions are.
//
// Placement follows the RectTransform: anchorMin/anchorMax as fractions of the parent's
// rectangle, sizeDelta added to the anchors' span, the pivot put at anchoredPosition from its
// share of that span, and the object's localScale (x, y) shrinking it and everything under it
// about the pivot (offsetMin and offsetMax follow from these; the plain `size` is not read). A
// widget without a RectTransform is placed as a fresh one would place it: 100 × 100 at the
// parent's centre. The active children of an enabled HorizontalLayoutGroup are placed by the
// group instead (horizontal_layout_group.h), which writes where it put them into their
// RectTransforms. A Mask clips what is under it.
//
// Drawing order: the top canvases (a Canvas not under another one) by sortingOrder, ties in scene
// order; inside one, its objects depth first in scene order, so a later sibling covers an earlier
// one and a child covers its parent. Only objects active in the scene are visited; a disabled
// Canvas leaves out everything under it; a disabled widget leaves out itself, not its children.
#include <optional>
#include <vector>

#include "engine/assets/rect.h"
#include "engine/assets/vec2.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace engine {

class Button;

inline constexpr float kReferenceWidth = 1080;
inline constexpr float kReferenceHeight = 1920;

// One object of the UI in drawing order, with its rectangle and the clip of the masks above it.
struct UiNode {
  GameObject* object = nullptr;
  Rect rect;
  Rect clip;  // the screen, narrowed by every enabled Mask above the object (and on it)
};

class UiLayout {
 public:
  explicit UiLayout(ScreenSize screen);

  // Screen pixels per reference pixel.
  float scale() const { return scale_; }
  Rect screenRect() const { return screen_; }

  // The object's rectangle on the screen (the screen itself for objects outside every canvas).
  Rect rectOf(const GameObject& object) const;

  // The UI of the scene in drawing order.
  std::vector<UiNode> drawOrder(const Scene& scene) const;

  // The button a touch at `point` reaches: the last drawn button whose rectangle and clip hold the
  // point and that can be pressed now; widgets drawn over it without a button do not stop it
  // unless they are images or raw images (which take the touch, as on a phone). nullptr for none.
  Button* buttonAt(const Scene& scene, Vec2 point) const;

 private:
  // What placing reads of a RectTransform; a widget without one is placed by these defaults.
  struct Placement {
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100, 100};
  };
  static Placement placementOf(const GameObject& object);

  // Visits the object placed at `rect` with its scales multiplied to `scale`, then its children.
  void visit(GameObject& object, Rect rect, Vec2 scale, Rect clip, std::vector<UiNode>& out) const;
  // The object's rectangle by `placement` inside its parent's, whose scales multiply to
  // `parentScale`.
  Rect place(const GameObject& object, const Placement& placement, Rect parentRect,
             Vec2 parentScale) const;
  // Where the layout group on `object` (rectangle `rect`, scale `scale`) puts its children, one
  // entry per child (none for a hidden child); empty when no enabled group drives them.
  std::vector<std::optional<Placement>> arrangeChildren(const GameObject& object, Rect rect,
                                                        Vec2 scale) const;
  Rect rectAndScale(const GameObject& object, Vec2& scale) const;

  Rect screen_;
  float scale_;
};

bool contains(const Rect& rect, Vec2 point);
Rect intersection(const Rect& a, const Rect& b);

}  // namespace engine
