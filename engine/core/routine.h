#pragma once
// Timed routines: C++20 coroutines advanced by the engine between frames.
//
//   Routine Blink(...) { co_await nextFrame(); co_await waitSeconds(0.5); co_await
//   waitFor(request); }
//
// Starting a routine (Component::startRoutine) runs it at once up to its first wait. A wait never
// ends in the frame it began, except waiting for something that is already done, which goes on at
// once. A routine that waits for another routine goes on at the moment that routine ends.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/pending.h"

namespace engine {

class Component;
class Scheduler;
struct RoutineState;

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&&) = delete;
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle handle_;
};

enum class WaitKind { None, NextFrame, Seconds, Pending, Routine };

// The scheduler's record of one started routine.
struct RoutineState {
  // What the resume pass reads for every routine each frame comes first, in one cache line.
  Routine::Handle handle;
  WaitKind wait = WaitKind::None;
  bool running = false;
  bool done = false;
  bool stopped = false;
  std::uint64_t waitFrame = 0;  // frame in which the current wait began
  double deadline = 0;          // for WaitKind::Seconds
  Scheduler* scheduler = nullptr;
  std::shared_ptr<const Pending> pending;
  std::shared_ptr<RoutineState> other;  // for WaitKind::Routine

  Component* owner = nullptr;
  std::string name;
  std::vector<std::weak_ptr<RoutineState>> waiters;  // routines waiting for this one
  std::weak_ptr<RoutineState> self;
  std::exception_ptr failure;
};

// What startRoutine returns: lets others wait for the routine or ask whether it has ended.
class RoutineHandle : public Pending {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> state) : state_(std::move(state)) {}
  // True once the routine has ended: finished, failed or stopped (or never started).
  bool isDone() const override { return !state_ || state_->done; }
  explicit operator bool() const { return static_cast<bool>(state_); }
  const std::shared_ptr<RoutineState>& state() const { return state_; }

 private:
  std::shared_ptr<RoutineState> state_;
};

// --- Waits ---------------------------------------------------------------------------------------

struct NextFrameWait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle handle) const;
  void await_resume() const noexcept {}
};

struct SecondsWait {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle handle) const;
  void await_resume() const noexcept {}
};

struct PendingWait {
  std::shared_ptr<const Pending> pending;
  bool await_ready() const { return !pending || pending->isDone(); }
  void await_suspend(Routine::Handle handle) const;
  void await_resume() const noexcept {}
};

struct RoutineWait {
  std::shared_ptr<RoutineState> other;
  bool await_ready() const noexcept { return !other || other->done; }
  void await_suspend(Routine::Handle handle) const;
  void await_resume() const noexcept {}
};

inline NextFrameWait nextFrame() {
  return {};
}
inline SecondsWait waitSeconds(double seconds) {
  return {seconds};
}
// Waits until a web request, a scene load or any other pending operation is done. The wait keeps
// the operation alive.
inline PendingWait waitFor(std::shared_ptr<const Pending> pending) {
  return {std::move(pending)};
}
inline RoutineWait waitFor(const RoutineHandle& routine) {
  return {routine.state()};
}

}  // namespace engine
