/*
 * Turns the scene's object tree into screen rectangles. drawOrder() sorts the outermost canvases
 * and visit() walks down each one, passing rectangle, scale and clip from parent to child;
 * buttonAt() reads that list backwards to find what lies on top. rectOf() climbs from a single
 * object to its canvas instead. Both routes share arrangeChildren() and place(), so a change to
 * how rectangles are derived must keep them in agreement. Vertical positions grow upwards: an
 * anchor y of 1 is the parent's top.
 */
#include "engine/ui/ui_layout.h"

#include <algorithm>

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/horizontal_layout_group.h"
#include "engine/ui/image.h"
#include "engine/ui/mask.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

// Looks at ancestors only, not at the object itself, and counts disabled canvases too.
bool underCanvas(const GameObject& object) {
  for (const GameObject* p = object.parent(); p; p = p->parent())
    if (p->getComponent<Canvas>()) return true;
  return false;
}

RectTransform* rectTransform(const GameObject& object) {
  return object.getComponent<RectTransform>();
}

// Top canvases of the scene in scene order.
std::vector<GameObject*> topCanvases(const Scene& scene) {
  std::vector<GameObject*> out;
  scene.forEachObject([&](GameObject& o) {
    if (o.getComponent<Canvas>() && !underCanvas(o)) out.push_back(&o);
  });
  return out;
}

}  // namespace

// The left and lower edges belong to the rectangle, the opposite ones do not: from x 0 with width
// 100, 0 is inside and 100 is not. Adjoining rectangles therefore never share a point.
bool contains(const Rect& rect, Vec2 point) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
         point.y < rect.y + rect.height;
}

// Rectangles that do not overlap give size 0, which contains() rejects for every point. Spans 0 to
// 10 and 20 to 30 give x0 = 20, x1 = 10 and width 0.
Rect intersection(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width);
  const float y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Sizes below 1 are raised to 1, so the scale stays above zero. The smaller ratio is taken so that
// the reference area fits in both directions. scale_ is computed from screen_, which must
// therefore be declared before it.
UiLayout::UiLayout(ScreenSize screen)
    : screen_{0, 0, static_cast<float>(std::max(screen.width, 1)),
              static_cast<float>(std::max(screen.height, 1))},
      scale_(std::min(screen_.width / kReferenceWidth, screen_.height / kReferenceHeight)) {}

UiLayout::Placement UiLayout::placementOf(const GameObject& object) {
  const RectTransform* t = rectTransform(object);
  if (!t) return {};  // 100 × 100 at the parent's centre
  return {t->anchorMin, t->anchorMax, t->pivot, t->anchoredPosition, t->sizeDelta};
}

// With a parent from x 0 to 1000, anchors and pivot at 0.5, sizeDelta 100 and kx 2, the width is
// 200, the pivot lies at 500 and the rectangle starts at 400. A localScale of 0.5 makes it start
// at 450 with width 100.
Rect UiLayout::place(const GameObject& object, const Placement& t, Rect parentRect,
                     Vec2 parentScale) const {
  // Reference pixels become screen pixels at the layout's scale and every scale above.
  const float kx = scale_ * parentScale.x, ky = scale_ * parentScale.y;
  const float ax0 = parentRect.x + parentRect.width * t.anchorMin.x;
  const float ay0 = parentRect.y + parentRect.height * t.anchorMin.y;
  const float ax1 = parentRect.x + parentRect.width * t.anchorMax.x;
  const float ay1 = parentRect.y + parentRect.height * t.anchorMax.y;
  // Only sizeDelta is multiplied, because the anchors' span comes from parentRect and is already
  // in screen pixels.
  const float w = (ax1 - ax0) + t.sizeDelta.x * kx, h = (ay1 - ay0) + t.sizeDelta.y * ky;
  // The pivot sits at its share of the anchors' span, moved by anchoredPosition.
  const float px = ax0 + (ax1 - ax0) * t.pivot.x + t.anchoredPosition.x * kx;
  const float py = ay0 + (ay1 - ay0) * t.pivot.y + t.anchoredPosition.y * ky;
  // The object's own scale (a panel's opening tween) shrinks it about its pivot.
  const float sx = object.localScale.x, sy = object.localScale.y;
  return {px - w * t.pivot.x * sx, py - h * t.pivot.y * sy, w * sx, h * sy};
}

// Returns an empty list when no enabled group applies, else one slot per child, with nullopt for
// inactive ones. Although const, it also writes the result into the children's RectTransforms.
std::vector<std::optional<UiLayout::Placement>> UiLayout::arrangeChildren(const GameObject& object,
                                                                          Rect rect,
                                                                          Vec2 scale) const {
  const auto* group = object.getComponent<HorizontalLayoutGroup>();
  if (!group || !group->enabled()) return {};
  const float kx = scale_ * scale.x, ky = scale_ * scale.y;
  if (!(kx > 0) || !(ky > 0)) return {};               // a group scaled to nothing moves nobody
  const Vec2 size{rect.width / kx, rect.height / ky};  // the group's own reference pixels

  const auto& children = object.children();
  std::vector<std::optional<Placement>> out(children.size());
  std::vector<HorizontalLayoutGroup::Item> items;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!children[i]->activeSelf()) continue;
    out[i] = placementOf(*children[i]);
    const Placement& p = *out[i];
    HorizontalLayoutGroup::Item item;
    // Anchors 0 to 1 in a group 400 wide with sizeDelta -20 give 380. Once the group has set point
    // anchors the span is 0, so a later pass reads the same size back from sizeDelta.
    item.size = {(p.anchorMax.x - p.anchorMin.x) * size.x + p.sizeDelta.x,
                 (p.anchorMax.y - p.anchorMin.y) * size.y + p.sizeDelta.y};
    // An image's content is its sprite, at one reference pixel a sprite pixel.
    if (const auto* image = children[i]->getComponent<Image>();
        image && image->enabled() && image->sprite())
      item.preferred = {image->sprite()->rect().width, image->sprite()->rect().height};
    items.push_back(item);
  }
  const std::vector<HorizontalLayoutGroup::Cell> cells = group->arrange(size, items);

  // Each cell as point anchors at the group's top left; the child's pivot stays its own.
  auto cell = cells.begin();
  for (std::size_t i = 0; i < children.size(); ++i) {
    // Cells exist only for active children, so the iterator must not advance here.
    if (!out[i]) continue;
    Placement& p = *out[i];
    p.anchorMin = p.anchorMax = {0, 1};
    // Cells measure downwards from the top while anchored positions grow upwards, hence the minus
    // signs. A cell at (10, 20) sized 100 × 50 with a centred pivot gives (60, -45).
    p.anchoredPosition = {cell->position.x + cell->size.x * p.pivot.x,
                          -cell->position.y - cell->size.y * (1 - p.pivot.y)};
    p.sizeDelta = cell->size;
    ++cell;
    if (auto* t = rectTransform(*children[i])) {  // the group drives the child's rectangle
      t->anchorMin = p.anchorMin;
      t->anchorMax = p.anchorMax;
      t->anchoredPosition = p.anchoredPosition;
      t->sizeDelta = p.sizeDelta;
    }
  }
  return out;
}

Rect UiLayout::rectOf(const GameObject& object) const {
  Vec2 scale{1, 1};
  return rectAndScale(object, scale);
}

Rect UiLayout::rectAndScale(const GameObject& object, Vec2& scale) const {
  scale = {1, 1};
  // A top canvas fills the screen whatever its own localScale, just as drawOrder() starts it.
  if (!object.parent() || (object.getComponent<Canvas>() && !underCanvas(object))) return screen_;
  // The scene's hidden root is every top object's parent; it counts as the screen.
  const GameObject* parent = object.parent();
  Vec2 parentScale{1, 1};
  const Rect parentRect = parent->parent() ? rectAndScale(*parent, parentScale) : screen_;
  Placement placement = placementOf(object);
  // The whole row is arranged even for one object, since its place depends on its siblings. An
  // inactive object has no slot filled and keeps its own placement.
  const auto arranged = arrangeChildren(*parent, parentRect, parentScale);
  const auto& siblings = parent->children();
  for (std::size_t i = 0; i < arranged.size(); ++i)
    if (siblings[i].get() == &object && arranged[i]) placement = *arranged[i];
  // Leaves out scale_, which place() multiplies in itself; including it here would apply it twice.
  scale = {parentScale.x * object.localScale.x, parentScale.y * object.localScale.y};
  return place(object, placement, parentRect, parentScale);
}

// A parent is listed before its children, so they draw over it. The clip is passed by value, so a
// mask narrows it for its own subtree and not for siblings.
void UiLayout::visit(GameObject& object, Rect rect, Vec2 scale, Rect clip,
                     std::vector<UiNode>& out) const {
  if (!object.activeInHierarchy()) return;
  // A disabled canvas nested in another drops its whole subtree.
  if (const auto* canvas = object.getComponent<Canvas>(); canvas && !canvas->enabled()) return;
  if (const auto* mask = object.getComponent<Mask>(); mask && mask->enabled())
    clip = intersection(clip, rect);
  out.push_back({&object, rect, clip});
  const auto arranged = arrangeChildren(object, rect, scale);
  const auto& children = object.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    GameObject& child = *children[i];
    if (!child.activeInHierarchy()) continue;
    const Placement placement =
        i < arranged.size() && arranged[i] ? *arranged[i] : placementOf(child);
    const Vec2 childScale{scale.x * child.localScale.x, scale.y * child.localScale.y};
    visit(child, place(child, placement, rect, scale), childScale, clip, out);
  }
}

std::vector<UiNode> UiLayout::drawOrder(const Scene& scene) const {
  std::vector<GameObject*> canvases = topCanvases(scene);
  // Stable, so canvases of equal sortingOrder keep scene order.
  std::stable_sort(canvases.begin(), canvases.end(), [](GameObject* a, GameObject* b) {
    return a->getComponent<Canvas>()->sortingOrder < b->getComponent<Canvas>()->sortingOrder;
  });
  std::vector<UiNode> out;
  for (GameObject* canvas : canvases) visit(*canvas, screen_, {1, 1}, screen_, out);
  return out;
}

Button* UiLayout::buttonAt(const Scene& scene, Vec2 point) const {
  const std::vector<UiNode> nodes = drawOrder(scene);
  // From the last drawn to the first, so the topmost hit decides.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (!contains(it->rect, point) || !contains(it->clip, point)) continue;
    GameObject& o = *it->object;
    // A button that cannot be pressed falls through to the image test, so its own picture still
    // blocks what lies beneath.
    if (auto* button = o.getComponent<Button>(); button && button->canPress()) return button;
    const auto* image = o.getComponent<Image>();
    const auto* raw = o.getComponent<RawImage>();
    // An enabled image stops the search even without a sprite; objects with neither kind let the
    // point through.
    if ((image && image->enabled()) || (raw && raw->enabled())) return nullptr;
  }
  return nullptr;
}

}  // namespace engine
