/*
 * Samples the steady clock once per advance(); the first delta counts from construction.
 */
#include "engine/core/clock.h"

namespace engine {

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

void RealClock::advance() {
  double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  delta_ = now - time_;
  time_ = now;
}

}  // namespace engine
