#pragma once
// Swipe recognition on the walkthrough, on the primary pointer: the movement from where the
// pointer went down to where it went up, normalised to length 1, counts as up, down, left or right
// when it lies within 30 degrees of that axis (the other component under 0.5 in size). Each
// direction found is written to the log ("up swipe", …); pages change only through the buttons.
// Screen positions have their origin at the bottom left, y upward.
#include <vector>

#include "engine/assets/vec2.h"
#include "engine/core/component.h"

namespace app {

class MoveWT : public engine::Component {
 public:
  engine::Vec2 firstPressPos, secondPressPos, currentSwipe;

  // The detection of the frame update, callable directly.
  void Swipe();

  // The directions `swipe` (normalised) reports, in the order tested: any of "up swipe",
  // "down swipe", "left swipe", "right swipe"; none for a tap or a diagonal.
  static std::vector<const char*> directionsOf(engine::Vec2 swipe);
  static engine::Vec2 normalised(engine::Vec2 v);

 protected:
  void update() override { Swipe(); }
};

}  // namespace app
