#include "engine/core/frame_pacer.h"

#include <thread>

namespace engine {

FramePacer::FramePacer(double framesPerSecond, Waiter waiter)
    : period_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / (framesPerSecond > 0 ? framesPerSecond : 60)))),
      waiter_(std::move(waiter)) {}

void FramePacer::waitForNextFrame() {
  const auto now = Clock::now();
  if (!started_) {
    started_ = true;
    next_ = now + period_;
    return;
  }
  if (now >= next_) {
    ++late_;
    next_ = now + period_;
    return;
  }
  if (waitUntil(next_)) {
    ++early_;
    next_ = Clock::now() + period_;
    return;
  }
  next_ += period_;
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

}  // namespace engine
