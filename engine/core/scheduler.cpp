#include "engine/core/scheduler.h"

#include <algorithm>

#include "engine/core/guarded.h"

namespace engine {

namespace {
// Tolerance for "the clock is at or past the deadline": the clock is a product of a frame count
// and a step, so a deadline that falls exactly on a frame must count as reached.
constexpr double kTimeEpsilon = 1e-9;

RoutineState& stateOf(Routine::Handle handle) {
  return *handle.promise().state;
}
}  // namespace

void Routine::promise_type::unhandled_exception() {
  state->failure = std::current_exception();
}

void NextFrameWait::await_suspend(Routine::Handle handle) const {
  RoutineState& s = stateOf(handle);
  s.scheduler->beginWait(s, WaitKind::NextFrame);
}

void SecondsWait::await_suspend(Routine::Handle handle) const {
  RoutineState& s = stateOf(handle);
  s.scheduler->beginWait(s, WaitKind::Seconds);
  s.deadline = s.scheduler->time() + seconds;
}

void PendingWait::await_suspend(Routine::Handle handle) const {
  RoutineState& s = stateOf(handle);
  s.scheduler->beginWait(s, WaitKind::Pending);
  s.pending = pending;
}

void RoutineWait::await_suspend(Routine::Handle handle) const {
  RoutineState& s = stateOf(handle);
  s.scheduler->beginWait(s, WaitKind::Routine);
  s.other = other;
  other->waiters.push_back(s.self);
}

Scheduler::~Scheduler() {
  for (auto& r : routines_)
    if (r->handle) {
      r->handle.destroy();
      r->handle = {};
      r->done = true;
    }
}

std::shared_ptr<RoutineState> Scheduler::create(Component* owner, Routine routine,
                                                std::string name) {
  auto state = std::make_shared<RoutineState>();
  state->handle = routine.release();
  state->owner = owner;
  state->scheduler = this;
  state->name = std::move(name);
  state->self = state;
  state->handle.promise().state = state.get();
  routines_.push_back(state);
  return state;
}

void Scheduler::stop(RoutineState& state) {
  if (state.done) return;
  state.stopped = true;
  if (state.running) return;  // ends when it reaches its next wait
  finish(state);
}

bool Scheduler::ready(const RoutineState& s) const {
  switch (s.wait) {
    case WaitKind::None:
      return false;
    case WaitKind::NextFrame:
      return frame_ > s.waitFrame;
    case WaitKind::Seconds:
      return frame_ > s.waitFrame && time_ + kTimeEpsilon >= s.deadline;
    case WaitKind::Pending:
      return !s.pending || s.pending->isDone();
    case WaitKind::Routine:
      return !s.other || s.other->done;
  }
  return false;
}

void Scheduler::run(RoutineState& state) {
  state.running = true;
  state.wait = WaitKind::None;
  state.pending.reset();
  state.other.reset();
  state.handle.resume();
  state.running = false;
  if (state.handle.done() || state.stopped) finish(state);
}

void Scheduler::finish(RoutineState& state) {
  if (state.done) return;
  state.done = true;
  ++ended_;
  if (state.handle) {
    state.handle.destroy();
    state.handle = {};
  }
  state.pending.reset();
  state.other.reset();
  if (state.failure) {
    logFailure(state.failure, "routine " + state.name);
    state.failure = nullptr;
  }
  if (state.stopped) return;  // waiters notice at the next pass
  // A routine waiting for this one goes on at once, as if the call had returned.
  auto waiters = std::move(state.waiters);
  for (auto& weak : waiters)
    if (auto waiter = weak.lock())
      if (!waiter->done && !waiter->running && waiter->wait == WaitKind::Routine) run(*waiter);
}

void Scheduler::resumeReady() {
  // Routines started during the pass were run at start and wait for a later frame.
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineState* s = routines_[i].get();
    if (!s->done && !s->running && ready(*s)) run(*s);
  }
  if (ended_ > 0) {
    std::erase_if(routines_, [](const std::shared_ptr<RoutineState>& r) { return r->done; });
    ended_ = 0;
  }
}

std::size_t Scheduler::count() const {
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(), [](const auto& r) { return !r->done; }));
}

bool Scheduler::anyWaitingOnPending() const {
  return std::any_of(routines_.begin(), routines_.end(), [](const auto& r) {
    return !r->done && r->wait == WaitKind::Pending && r->pending && !r->pending->isDone();
  });
}

}  // namespace engine
