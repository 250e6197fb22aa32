#include "engine/ui/horizontal_layout_group.h"

#include <algorithm>

namespace engine {

namespace {

// The share of the free room that goes before a child for the alignment: x from the left (0, 0.5,
// 1), y from the top.
Vec2 alignmentShares(HorizontalLayoutGroup::Alignment alignment) {
  const int i = static_cast<int>(alignment);
  return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

struct Sizes {
  float min = 0, preferred = 0, flexible = 0;
};

// A controlled child's content decides its preferred size; an uncontrolled one keeps its own.
Sizes sizesOf(float own, float preferred, bool controlled, bool forceExpand) {
  Sizes s = controlled ? Sizes{0, std::max(0.0f, preferred), 0} : Sizes{own, own, 0};
  if (forceExpand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}

}  // namespace

std::vector<HorizontalLayoutGroup::Cell> HorizontalLayoutGroup::arrange(
    Vec2 size, std::span<const Item> items) const {
  std::vector<Cell> cells(items.size());
  if (items.empty()) return cells;
  const Vec2 share = alignmentShares(childAlignment);

  // Along the row: the row's minimum, preferred and flexible totals first.
  std::vector<Sizes> along(items.size());
  const float gaps = padding.left + padding.right + spacing * static_cast<float>(items.size() - 1);
  float totalMin = gaps, totalPreferred = gaps, totalFlexible = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    along[i] =
        sizesOf(items[i].size.x, items[i].preferred.x, childControlWidth, childForceExpandWidth);
    totalMin += along[i].min;
    totalPreferred += std::max(along[i].min, along[i].preferred);
    totalFlexible += along[i].flexible;
  }
  float x = padding.left, perFlexible = 0;
  if (const float surplus = size.x - totalPreferred; surplus > 0) {
    if (totalFlexible > 0)
      perFlexible = surplus / totalFlexible;
    else
      x += surplus * share.x;
  }
  // Short of the preferred width, cells shrink towards their minimum.
  const float towardsPreferred =
      totalPreferred > totalMin
          ? std::clamp((size.x - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f)
          : 1.0f;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Sizes& s = along[i];
    const float cell = s.min + (std::max(s.min, s.preferred) - s.min) * towardsPreferred +
                       s.flexible * perFlexible;
    const float width = childControlWidth ? cell : items[i].size.x;
    cells[i].position.x = x + (cell - width) * share.x;
    cells[i].size.x = width;
    x += cell + spacing;
  }

  // Across the row: each child on its own in the inner height.
  const float inner = std::max(0.0f, size.y - padding.top - padding.bottom);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Sizes s =
        sizesOf(items[i].size.y, items[i].preferred.y, childControlHeight, childForceExpandHeight);
    const float most = s.flexible > 0 ? inner : std::max(s.min, s.preferred);
    const float height = childControlHeight ? std::max(s.min, std::min(inner, most)) : s.min;
    cells[i].position.y = padding.top + (inner - height) * share.y;
    cells[i].size.y = height;
  }
  return cells;
}

}  // namespace engine
