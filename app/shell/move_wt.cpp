/*
 * Remembers where the pointer went down and, when it goes up, logs the direction of the movement
 * between the two points. Swipe runs once per frame update, so the start point is kept in a
 * member.
 */
#include "app/shell/move_wt.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace app {

engine::Vec2 MoveWT::normalised(engine::Vec2 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  // A tap has length 0 and would divide by zero.
  if (length == 0 || !std::isfinite(length)) return {};
  return {v.x / length, v.y / length};
}

// Expects a vector of length 1, where at most one direction fits: a move of (30, 100) becomes
// about (0.29, 0.96), an up swipe, while (100, 100) becomes (0.71, 0.71) and matches none.
std::vector<const char*> MoveWT::directionsOf(engine::Vec2 s) {
  std::vector<const char*> found;
  const bool nearVertical = -0.5f < s.x && s.x < 0.5f;
  const bool nearHorizontal = -0.5f < s.y && s.y < 0.5f;
  if (s.y > 0 && nearVertical) found.push_back("up swipe");
  if (s.y < 0 && nearVertical) found.push_back("down swipe");
  if (s.x < 0 && nearHorizontal) found.push_back("left swipe");
  if (s.x > 0 && nearHorizontal) found.push_back("right swipe");
  return found;
}

void MoveWT::Swipe() {
  const engine::TouchInput& input = engine().touchInput();
  if (input.pointerWentDown()) firstPressPos = input.pointerPosition();
  if (!input.pointerWentUp()) return;
  secondPressPos = input.pointerPosition();
  currentSwipe =
      normalised({secondPressPos.x - firstPressPos.x, secondPressPos.y - firstPressPos.y});
  for (const char* direction : directionsOf(currentSwipe)) engine::Log::info(direction);
}

}  // namespace app
