/*
 * Turns finger reports into one fixed list of touches per frame. The host's calls just change the
 * entries in fingers_, and beginFrame then rebuilds touches_ from them, clears the began flags and
 * drops fingers whose end has been shown. The pointer queries read touches_, so their answers
 * change at beginFrame and not when a report arrives.
 */
#include "engine/input/touch_input.h"

#include <algorithm>

namespace engine {

const char* touchPhaseName(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began:
      return "began";
    case TouchPhase::Moved:
      return "moved";
    case TouchPhase::Stationary:
      return "stationary";
    case TouchPhase::Ended:
      return "ended";
    case TouchPhase::Canceled:
      return "canceled";
  }
  return "?";
}

// Lifted and canceled fingers are skipped, so a new press with the same id gets its own entry
// while the old one waits to be shown.
TouchInput::Finger* TouchInput::finger(int id) {
  auto it = std::find_if(fingers_.begin(), fingers_.end(), [id](const Finger& f) {
    return f.id == id && !f.released && !f.canceled;
  });
  return it == fingers_.end() ? nullptr : &*it;
}

void TouchInput::fingerDown(int fingerId, Vec2 position) {
  // A finger reported down twice without an up is the same finger moving.
  if (Finger* f = finger(fingerId)) {
    f->position = position;
    return;
  }
  fingers_.push_back({fingerId, position, position, true, false, false});
}

void TouchInput::fingerMove(int fingerId, Vec2 position) {
  if (Finger* f = finger(fingerId)) f->position = position;
}

void TouchInput::fingerUp(int fingerId) {
  // The entry is flagged and not erased, because beginFrame still has to show its end.
  if (Finger* f = finger(fingerId)) f->released = true;
}

void TouchInput::cancelAll() {
  for (Finger& f : fingers_)
    if (!f.released) f.canceled = true;
}

void TouchInput::beginFrame() {
  touches_.clear();
  std::vector<Finger> kept;
  for (Finger& f : fingers_) {
    Touch t{f.id, TouchPhase::Stationary, f.position, {0, 0}};
    if (f.began) {
      // A finger is shown as began for one frame, even when it was already lifted again.
      t.phase = TouchPhase::Began;
      f.began = false;
      f.reported = f.position;
      touches_.push_back(t);
      // Kept even if already lifted, so that the next frame can show the ended touch.
      kept.push_back(f);
      continue;
    }
    // Movement is measured from the last shown position, however many moves were reported: shown
    // at (10, 5) and now at (13, 5) gives (3, 0) and the phase Moved.
    t.deltaPosition = {f.position.x - f.reported.x, f.position.y - f.reported.y};
    f.reported = f.position;
    if (f.canceled)
      t.phase = TouchPhase::Canceled;
    else if (f.released)
      t.phase = TouchPhase::Ended;
    else if (t.deltaPosition.x != 0 || t.deltaPosition.y != 0)
      t.phase = TouchPhase::Moved;
    touches_.push_back(t);
    if (!f.released && !f.canceled) kept.push_back(f);
  }
  fingers_ = std::move(kept);
  // Without a finger 0 in this frame, the last known position stays.
  if (const Touch* p = primary()) pointerPosition_ = p->position;
}

const Touch* TouchInput::primary() const {
  auto it = std::find_if(touches_.begin(), touches_.end(),
                         [](const Touch& t) { return t.fingerId == 0; });
  return it == touches_.end() ? nullptr : &*it;
}

bool TouchInput::pointerWentDown() const {
  const Touch* p = primary();
  return p && p->phase == TouchPhase::Began;
}

bool TouchInput::pointerHeld() const {
  const Touch* p = primary();
  return p && p->phase != TouchPhase::Ended && p->phase != TouchPhase::Canceled;
}

bool TouchInput::pointerWentUp() const {
  const Touch* p = primary();
  // A canceled touch counts as going up, so code waiting for a release also gets one after
  // cancelAll.
  return p && (p->phase == TouchPhase::Ended || p->phase == TouchPhase::Canceled);
}

}  // namespace engine
