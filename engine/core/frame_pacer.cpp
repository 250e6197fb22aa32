/*
 * Keeps a beat of deadlines one period apart, and a clock that takes its time from that beat. A
 * late or early frame restarts the beat at the current moment, while one on time moves it on by a
 * period. PacedClock compares frame counters to tell whether the pacer was asked since its last
 * advance.
 */
#include "engine/core/frame_pacer.h"

#include <thread>

namespace engine {

FramePacer::FramePacer(double framesPerSecond, Waiter waiter)
    : period_(std::chrono::ceil<Clock::duration>(
          std::chrono::duration<double>(1.0 / (framesPerSecond > 0 ? framesPerSecond : 60)))),
      waiter_(std::move(waiter)) {}

void FramePacer::waitForNextFrame() {
  const auto now = Clock::now();
  const bool first = frames_++ == 0;
  if (first || now >= next_) {
    if (!first) ++late_;
    beginAt(now);
    return;
  }
  if (waitUntil(next_)) {
    ++early_;
    beginAt(Clock::now());
    return;
  }
  frameStart_ = next_;  // on the beat
  // Counted from the old deadline, so wake-up delays do not add up.
  next_ += period_;
}

void FramePacer::beginAt(Clock::time_point start) {
  frameStart_ = start;
  next_ = start + period_;
}

bool FramePacer::waitUntil(Clock::time_point deadline) {
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    if (!waiter_)
      std::this_thread::sleep_until(deadline);
    else if (waiter_(deadline - now))
      return true;
  }
  return false;
}

PacedClock::PacedClock(const FramePacer& pacer) : pacer_(pacer), start_(FramePacer::Clock::now()) {}

void PacedClock::advance() {
  const bool paced = pacer_.frames() != seenFrames_;
  seenFrames_ = pacer_.frames();
  const auto at = paced ? pacer_.frameStart() : FramePacer::Clock::now();
  const double now = std::chrono::duration<double>(at - start_).count();
  delta_ = 0;
  // Time stands still here, with a delta of 0.
  if (now <= time_) return;
  delta_ = now - time_;
  time_ = now;
}

}  // namespace engine
