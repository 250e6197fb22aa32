/*
 * Turns touchObject by the finger's delta in the current frame; the reference has to be set, as
 * setTouchObject does, before update can turn anything.
 */
#include "app/content/rotate_touch.h"

#include "app/content/touch_object.h"
#include "engine/core/engine.h"
#include "engine/math/transform.h"

namespace app {

void RotateTouch::setTouchObject() {
  touchObject = findTouchObject(*this, touchObjectName, "turn");
}

void RotateTouch::update() {
  if (!canMoveObject) return;
  const engine::TouchInput& input = engine().touchInput();
  if (input.touchCount() != 1 || input.touch(0).phase != engine::TouchPhase::Moved) return;
  engine::GameObject* object = touchObject.get();
  if (!object) return;  // inert: the object was not found, or has gone
  const engine::Vec2 delta = input.touch(0).deltaPosition;
  // With the default 0.5 degrees per pixel, a delta.x of 10 turns the object by 5 degrees about Y;
  // a switched-off axis keeps its last stored angle.
  if (y) {
    yValue = horozontalSpeed * delta.x;
    engine::rotateSelf(*object, {0, 1, 0}, yValue);
  }
  if (x) {
    xValue = horozontalSpeed * delta.y;
    engine::rotateSelf(*object, {1, 0, 0}, xValue);
  }
  if (z) {
    zValue = horozontalSpeed * delta.x;
    engine::rotateSelf(*object, {0, 0, 1}, zValue);
  }
}

}  // namespace app
