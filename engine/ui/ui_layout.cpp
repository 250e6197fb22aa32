#include "engine/ui/ui_layout.h"

#include <algorithm>

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

bool underCanvas(const GameObject& object) {
  for (const GameObject* p = object.parent(); p; p = p->parent())
    if (p->getComponent<Canvas>()) return true;
  return false;
}

const RectTransform* rectTransform(const GameObject& object) {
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

bool contains(const Rect& rect, Vec2 point) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
         point.y < rect.y + rect.height;
}

Rect intersection(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width);
  const float y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

UiLayout::UiLayout(ScreenSize screen)
    : screen_{0, 0, static_cast<float>(std::max(screen.width, 1)),
              static_cast<float>(std::max(screen.height, 1))},
      scale_(std::min(screen_.width / kReferenceWidth, screen_.height / kReferenceHeight)) {}

Rect UiLayout::place(const GameObject& object, Rect parentRect) const {
  const RectTransform* t = rectTransform(object);
  if (!t) return parentRect;
  const float w = t->size.x * scale_, h = t->size.y * scale_;
  const float cx = parentRect.x + parentRect.width * t->anchor.x + t->anchoredPosition.x * scale_;
  const float cy = parentRect.y + parentRect.height * t->anchor.y + t->anchoredPosition.y * scale_;
  return {cx - w / 2, cy - h / 2, w, h};
}

Rect UiLayout::rectOf(const GameObject& object) const {
  if (!object.parent() || (object.getComponent<Canvas>() && !underCanvas(object))) return screen_;
  // The scene's hidden root is every top object's parent; it counts as the screen.
  const GameObject* parent = object.parent();
  const Rect parentRect = parent->parent() ? rectOf(*parent) : screen_;
  return place(object, parentRect);
}

void UiLayout::visit(GameObject& object, Rect parentRect, Rect clip,
                     std::vector<UiNode>& out) const {
  if (!object.activeInHierarchy()) return;
  if (const auto* canvas = object.getComponent<Canvas>(); canvas && !canvas->enabled()) return;
  const Rect rect = underCanvas(object) ? place(object, parentRect) : screen_;
  if (const auto* mask = object.getComponent<RectMask>(); mask && mask->enabled())
    clip = intersection(clip, rect);
  out.push_back({&object, rect, clip});
  for (const auto& child : object.children()) visit(*child, rect, clip, out);
}

std::vector<UiNode> UiLayout::drawOrder(const Scene& scene) const {
  std::vector<GameObject*> canvases = topCanvases(scene);
  std::stable_sort(canvases.begin(), canvases.end(), [](GameObject* a, GameObject* b) {
    return a->getComponent<Canvas>()->sortingOrder < b->getComponent<Canvas>()->sortingOrder;
  });
  std::vector<UiNode> out;
  for (GameObject* canvas : canvases) visit(*canvas, screen_, screen_, out);
  return out;
}

Button* UiLayout::buttonAt(const Scene& scene, Vec2 point) const {
  const std::vector<UiNode> nodes = drawOrder(scene);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (!contains(it->rect, point) || !contains(it->clip, point)) continue;
    GameObject& o = *it->object;
    if (auto* button = o.getComponent<Button>(); button && button->canPress()) return button;
    const auto* image = o.getComponent<Image>();
    const auto* raw = o.getComponent<RawImage>();
    if ((image && image->enabled()) || (raw && raw->enabled())) return nullptr;
  }
  return nullptr;
}

}  // namespace engine
