#pragma once
// Touch input: the fingers on the screen as the components see them in one frame.
//
// The host reports what each finger did (down, moved, up) between frames; at the start of every
// frame the engine turns those reports into the frame's touches, each with a phase and its movement
// since the previous frame, so every component reads the same touches during the whole frame.
// Finger 0 is the primary pointer: the mouse on a desktop, the first finger on a phone.
//
// Single-threaded: the host reports and the engine reads on the main thread, between and during
// frames. A finger that goes down and up between two frames still shows as one began touch in the
// next frame and an ended touch in the frame after it, so a quick tap is never lost.
#include <vector>

#include "engine/assets/vec2.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

const char* touchPhaseName(TouchPhase phase);

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;       // screen pixels, origin at the bottom left, y upward
  Vec2 deltaPosition;  // movement since the previous frame (zero in the began frame)
};

class TouchInput {
 public:
  // --- host side, between frames ---
  void fingerDown(int fingerId, Vec2 position);
  void fingerMove(int fingerId, Vec2 position);
  void fingerUp(int fingerId);
  // Lifts every finger (the window lost focus, the scene was left).
  void cancelAll();

  // --- engine side: at the start of every frame ---
  void beginFrame();

  // --- reading side, during a frame ---
  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& touch(int index) const { return touches_.at(index); }
  // The primary pointer went down in this frame.
  bool pointerWentDown() const;
  // The primary pointer is down in this frame (also in the frame it went down).
  bool pointerHeld() const;
  // The primary pointer went up in this frame.
  bool pointerWentUp() const;
  // Where the primary pointer is, or was last seen.
  Vec2 pointerPosition() const { return pointerPosition_; }

 private:
  struct Finger {
    int id = 0;
    Vec2 position;          // latest reported position
    Vec2 reported;          // position in the last frame's touch
    bool began = false;     // down reported, not yet shown as a began touch
    bool released = false;  // up reported
    bool canceled = false;
  };
  Finger* finger(int id);
  const Touch* primary() const;

  std::vector<Finger> fingers_;  // in the order they went down
  std::vector<Touch> touches_;
  Vec2 pointerPosition_;
};

}  // namespace engine
