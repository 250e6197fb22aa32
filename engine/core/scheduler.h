#pragma once
// Keeps the started routines and resumes those whose wait is over, once per frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/routine.h"

namespace engine {

class Scheduler {
 public:
  Scheduler() = default;
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Called by the engine at the start of each frame.
  void setNow(std::uint64_t frame, double time) {
    frame_ = frame;
    time_ = time;
  }
  std::uint64_t frame() const { return frame_; }
  double time() const { return time_; }

  // Takes a routine in; `begin` then runs it at once up to its first wait. The owner records the
  // routine in between, so a routine that hides its own object in its first steps is stopped.
  std::shared_ptr<RoutineState> create(Component* owner, Routine routine, std::string name);
  void begin(RoutineState& state) { run(state); }
  // Ends a routine for good; a routine that is running ends at its next wait.
  void stop(RoutineState& state);
  // Resumes every routine whose wait is over, in the order the routines were started.
  void resumeReady();

  std::size_t count() const;  // routines that have not ended
  // True when some routine is waiting for a pending operation (a request, a load).
  bool anyWaitingOnPending() const;

 private:
  friend struct NextFrameWait;
  friend struct SecondsWait;
  friend struct PendingWait;
  friend struct RoutineWait;

  bool ready(const RoutineState& state) const;
  void run(RoutineState& state);
  void finish(RoutineState& state);
  void beginWait(RoutineState& state, WaitKind kind) {
    state.wait = kind;
    state.waitFrame = frame_;
  }

  std::vector<std::shared_ptr<RoutineState>> routines_;
  std::size_t ended_ = 0;  // ended routines still in routines_
  std::uint64_t frame_ = 0;
  double time_ = 0;
};

}  // namespace engine
