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
#include <chrono>
#include <cstdint>
#include <functional>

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

  Clock::duration period() const { return period_; }
  // When the next frame is due (after the first call).
  Clock::time_point deadline() const { return next_; }
  // Frames whose deadline had passed when they were asked for.
  std::uint64_t lateFrames() const { return late_; }
  // Frames that came before their deadline because the waiter asked for them.
  std::uint64_t earlyFrames() const { return early_; }

 private:
  // Waits until `deadline`, or until the waiter asks for a frame; returns true in that case.
  bool waitUntil(Clock::time_point deadline);

  Clock::duration period_;
  Waiter waiter_;
  Clock::time_point next_{};
  bool started_ = false;
  std::uint64_t late_ = 0;
  std::uint64_t early_ = 0;
};

}  // namespace engine
