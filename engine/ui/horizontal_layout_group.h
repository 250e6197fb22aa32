#pragma once
// A horizontal layout: while enabled, it places the active children of its object side by side,
// left to right in scene order, inside its rectangle less `padding`, `spacing` apart. A hidden
// child takes no room. Sizes and positions are in the group's reference pixels.
//
// Along the row each child has a minimum, a preferred and a flexible size. A child whose width the
// group controls (childControlWidth) has minimum 0 and the preferred width of its content (an
// image's sprite; nothing else has one); a child whose width it does not control keeps its own
// width as all three. childForceExpandWidth makes every child flexible. The row takes its
// preferred width; room left over goes to the flexible children in proportion to their
// flexibility, and with none flexible the whole row is placed by childAlignment; a row that does
// not fit shrinks its controlled children towards their minimum. A child that keeps its own width
// sits in its cell by childAlignment.
//
// Across the row: a controlled child's height is the inner height when it is flexible
// (childForceExpandHeight), else its preferred height (never above the inner height); a child
// that keeps its height keeps it. Either way it sits in the inner height by childAlignment.
//
// The group drives what it places, as a UI engine does: each placed child's RectTransform gets
// point anchors at the group's top left, its anchoredPosition and its sizeDelta (the child's
// pivot and localScale stay its own, so a scaled child shrinks about its pivot inside its cell).
// A disabled group leaves its children where it last put them.
#include <span>
#include <string>
#include <vector>

#include "engine/assets/vec2.h"
#include "engine/core/component.h"

namespace engine {

// Room kept free inside a rectangle's edges, in reference pixels.
struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const RectOffset&, const RectOffset&) = default;
};

class HorizontalLayoutGroup : public Component {
 public:
  std::string typeName() const override { return "HorizontalLayoutGroup"; }

  // Where children that do not fill the group sit in it.
  enum class Alignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
  };

  RectOffset padding;
  float spacing = 0;
  Alignment childAlignment = Alignment::UpperLeft;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;

  // What the group knows of one child: its own size now and its content's preferred size.
  struct Item {
    Vec2 size;
    Vec2 preferred;
  };
  // A child's cell: its top-left corner from the group's top left (x to the right, y downwards)
  // and its size.
  struct Cell {
    Vec2 position;
    Vec2 size;
  };
  // The cells of `items` in a group rectangle of `size`, in the order given.
  std::vector<Cell> arrange(Vec2 size, std::span<const Item> items) const;
};

}  // namespace engine
