#pragma once
// Keeps the started routines and resumes those whose wait is over, once per frame.
//
// Live routines sit in a slot map (a routine is named by slot and generation; ending one moves its
// slot's generation on, so every list that still names it skips it). Each kind of wait has a
// list of its own, so a frame touches only routines that may go on:
// - next frame: a dense list of coroutine frames in start order; a routine that waits for the
//   next frame again keeps its entry, so the common pass is one resume per entry and one read of
//   an attention flag (raised only when a routine ended or was stopped);
// - seconds: a min-heap on the deadline;
// - a pending operation: one list, polled once per routine pass;
// - another routine: the routine's own list of waiters, run the moment it ends.
// The routines that go on in one pass go on in the order they were started.
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/routine.h"

namespace engine {

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Called by the engine at the start of each frame.
  void setNow(std::uint64_t frame, double time);
  std::uint64_t frame() const { return frame_; }
  double time() const { return time_; }

  // Takes a routine in; `begin` then runs it at once up to its first wait. The owner records the
  // routine in between, so a routine that hides its own object in its first steps is stopped.
  RoutineId create(Component* owner, Routine routine, std::string name);
  void begin(RoutineId id) { run(id); }
  // Ends a routine for good; a routine that is running ends at its next wait.
  void stop(RoutineId id);
  // Whether the routine has not ended yet.
  bool live(RoutineId id) const { return slots_->live(id); }
  RoutineHandle handle(RoutineId id) const { return RoutineHandle(slots_, id); }
  // Resumes every routine whose wait is over, in the order the routines were started.
  void resumeReady();

  std::size_t count() const { return live_; }  // routines that have not ended
  // True when some routine is waiting for a pending operation (a request, a load).
  bool anyWaitingOnPending() const;

 private:
  friend struct Routine::promise_type;
  friend class NextFrameQueue;
  friend struct SecondsWait;
  friend struct PendingWait;
  friend struct RoutineWait;

  struct TimedEntry {
    double deadline;
    std::uint64_t waitFrame;  // frame in which the wait began
    RoutineId id;
  };
  static bool laterDeadline(const TimedEntry& a, const TimedEntry& b) {
    return a.deadline > b.deadline;
  }
  // What a slot keeps beside the routine's frame, read only off the resume path.
  struct SlotInfo {
    std::uint64_t sequence = 0;  // start order
    Component* owner = nullptr;
    std::string name;
    std::shared_ptr<const Pending> pending;  // for WaitKind::Pending
    std::vector<RoutineId> waiters;          // routines waiting for this one
    std::exception_ptr failure;
  };

  static Routine::Handle handleOf(const RoutineSlots::Slot& slot) {
    return Routine::Handle::from_address(slot.frame);
  }
  static Routine::promise_type& promiseOf(void* frame) {
    return Routine::Handle::from_address(frame).promise();
  }
  Routine::promise_type& promise(RoutineId id) {
    return handleOf(slots_->slots[id.slot]).promise();
  }
  const Routine::promise_type& promise(RoutineId id) const {
    return handleOf(slots_->slots[id.slot]).promise();
  }
  // Resumed by some path and not back at a wait yet.
  bool running(Routine::promise_type& p) const {
    return p.running || Routine::Handle::from_promise(p).address() == current_;
  }
  // Start order of a live routine (lists are sorted only after dropEnded).
  std::uint64_t sequenceOf(RoutineId id) const;
  void dropEnded(std::vector<RoutineId>& ids) const;
  void sortByStart(RoutineId* begin, RoutineId* end) const;
  void run(RoutineId id);
  void resume(RoutineId id);
  void finish(RoutineId id);
  // The next-frame list: entries are coroutine frames, null once their routine left the list.
  void leaveDue(Routine::promise_type& p);
  void compactDue();
  void takeQueuedNextFrames();
  void indexDue();  // writes each entry's place into its routine's promise
  // Resumes one routine of the next-frame list; `frame` is not null.
  void resumeDue(void* frame) {
    current_ = frame;
    Routine::Handle::from_address(frame).resume();
    if (nextFrames_.attention) [[unlikely]]
      settle(frame);
  }
  void settle(void* frame);
  void resumeNextFrameWaits();
  void takeDueTimers();
  void takeDonePending();

  std::shared_ptr<RoutineSlots> slots_;
  std::vector<SlotInfo> info_;  // by slot
  std::vector<std::uint32_t> freeSlots_;
  std::size_t live_ = 0;
  std::uint64_t started_ = 0;  // sequence of the next routine

  NextFrameQueue nextFrames_;         // next-frame waits of routines not in due_
  std::vector<void*> due_;            // next-frame waits, in start order (null: the routine left)
  std::size_t dueHoles_ = 0;          // null entries in due_
  void* current_ = nullptr;           // the frame the next-frame pass is resuming
  std::vector<TimedEntry> timed_;     // min-heap on the deadline
  std::vector<RoutineId> pending_;    // waiting for a pending operation
  std::vector<RoutineId> woken_;      // their awaited routine was stopped: go on at the next pass
  std::vector<RoutineId> ready_;      // scratch of one pass
  std::vector<TimedEntry> deferred_;  // scratch of one pass

  std::uint64_t frame_ = 0;
  double time_ = 0;
};

}  // namespace engine
