#pragma once
// Paces a real host's frame loop like a phone's display: one frame per period (1/60 s unless
// told), the time between frames spent asleep. The wait goes through a waiter that may return
// early, so the web stack can wait on its sockets and move transfers along in the meantime
// (Runtime::waitForWeb); without one the pacer sleeps. Never busy-waits.
//
// When the waiter reports that something finished (a web request's reply is in), the next frame
// comes at once instead of at its deadline, so whatever waits for it goes on without waiting for
// the display's beat; the beat then starts again from that frame. Such early frames come at most
// once per finished operation.
//
//   FramePacer pacer(60, [&](auto limit) { runtime.waitForWeb(limit); });
//   while (running) { pacer.waitForNextFrame(); runtime.frame(); }
//
// Headless runs on the virtual clock use no pacer: their frames run back to back.
//
// A paced engine takes its frame times from the pacer (PacedClock below): a frame that came on
// time is stamped with its deadline, so frames on time are exactly a period apart and a wait of
// N seconds ends on the frame the beat says, whatever the jitter of the thread's wake-ups.
#include <chrono>
#include <cstdint>
#include <functional>

#include "engine/core/clock.h"

namespace engine {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  // Waits at most the given time; may return sooner (something happened, or a spurious wake).
  // Returns true when something finished that the next frame should see at once.
  using Waiter = std::function<bool(Clock::duration)>;

  explicit FramePacer(double framesPerSecond = 60, Waiter waiter = {});

  // Returns when the next frame is due. The first call returns at once. A frame that ran past its
  // successor's deadline makes the next one due at once, and the beat starts again from there:
  // late frames are not made up with a burst.
  void waitForNextFrame();

  // A whole number of clock ticks, rounded up: k periods are never less than k / framesPerSecond
  // seconds, so a wait of a whole number of frames' seconds ends on that frame.
  Clock::duration period() const { return period_; }
  // When the frame last asked for began by the beat: its deadline when it came on time (however
  // late the thread woke), the moment it was asked for when it was late, came early or was the
  // first.
  Clock::time_point frameStart() const { return frameStart_; }
  // Frames asked for so far.
  std::uint64_t frames() const { return frames_; }
  // When the next frame is due (after the first call).
  Clock::time_point deadline() const { return next_; }
  // Frames whose deadline had passed when they were asked for.
  std::uint64_t lateFrames() const { return late_; }
  // Frames that came before their deadline because the waiter asked for them.
  std::uint64_t earlyFrames() const { return early_; }

 private:
  // The beat starts again from `start`: this frame began then, the next is due a period later.
  void beginAt(Clock::time_point start);
  // Waits until `deadline`, or until the waiter asks for a frame; returns true in that case.
  bool waitUntil(Clock::time_point deadline);

  Clock::duration period_;
  Waiter waiter_;
  Clock::time_point next_{};
  Clock::time_point frameStart_{};
  std::uint64_t frames_ = 0;
  std::uint64_t late_ = 0;
  std::uint64_t early_ = 0;
};

// The frame clock of a paced host: each frame's time is its start by the pacer's beat, as a
// phone's display stamps a frame with the time of its vertical sync. Frames on time are then a
// whole period apart, so a routine's 0.1 s wait ends on the sixth frame after the one it began in,
// never on the seventh because the thread woke a little earlier after the sixth deadline than after
// the first. A frame run without asking the pacer first reads the real time; the time never goes
// back.
//
//   FramePacer pacer(60, ...);
//   Runtime runtime(folder, std::make_unique<PacedClock>(pacer));
class PacedClock : public engine::Clock {
 public:
  explicit PacedClock(const FramePacer& pacer);
  void advance() override;
  double time() const override { return time_; }
  double deltaTime() const override { return delta_; }

 private:
  const FramePacer& pacer_;
  FramePacer::Clock::time_point start_;
  std::uint64_t seenFrames_ = 0;
  double time_ = 0;
  double delta_ = 0;
};

}  // namespace engine
