#pragma once
// Frame clocks: a virtual clock with a fixed step for tests and scripts, real time for the host.
#include <chrono>
#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Moves to the next frame; called once at the start of every frame.
  virtual void advance() = 0;
  // Seconds since the clock started, as of the current frame.
  virtual double time() const = 0;
  // Seconds between the previous frame and the current one.
  virtual double deltaTime() const = 0;
};

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(double step = 1.0 / 60.0) : step_(step) {}
  void advance() override { ++frames_; }
  // Computed from the frame count rather than summed, so long runs do not drift.
  double time() const override { return static_cast<double>(frames_) * step_; }
  double deltaTime() const override { return frames_ == 0 ? 0.0 : step_; }
  double step() const { return step_; }

 private:
  double step_;
  std::uint64_t frames_ = 0;
};

class RealClock : public Clock {
 public:
  RealClock();
  void advance() override;
  double time() const override { return time_; }
  double deltaTime() const override { return delta_; }

 private:
  std::chrono::steady_clock::time_point start_;
  double time_ = 0;
  double delta_ = 0;
};

}  // namespace engine
