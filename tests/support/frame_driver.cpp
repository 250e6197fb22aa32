/*
 * Steps the engine frame by frame; the conditional waits test after a frame, so one that already
 * holds still costs a frame.
 */
#include "tests/support/frame_driver.h"

namespace testsupport {

void runFrames(engine::Engine& engine, int frames) {
  for (int i = 0; i < frames; ++i) engine.frame();
}

bool runUntil(engine::Engine& engine, const std::function<bool()>& done, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    engine.frame();
    if (done()) return true;
  }
  return false;
}

bool runUntilReal(engine::Engine& engine, const std::function<bool()>& done,
                  std::chrono::milliseconds realLimit) {
  const auto end = std::chrono::steady_clock::now() + realLimit;
  while (std::chrono::steady_clock::now() < end) {
    engine.frame();
    if (done()) return true;
  }
  return false;
}

void runSeconds(engine::Engine& engine, double seconds) {
  // The slack absorbs rounding: ten steps of 0.1 add up to just under 1.0 and would otherwise cost
  // an eleventh frame.
  const double end = engine.time() + seconds - 1e-9;
  while (engine.time() < end) engine.frame();
}

}  // namespace testsupport
