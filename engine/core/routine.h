#pragma once
// Timed routines: C++20 coroutines advanced by the engine between frames.
//
//   Routine Blink(...) { co_await nextFrame(); co_await waitSeconds(0.5); co_await
//   waitFor(request); }
//
// Starting a routine (Component::startRoutine) runs it at once up to its first wait. A wait never
// ends in the frame it began, except waiting for something that is already done, which goes on at
// once. A routine that waits for another routine goes on at the moment that routine ends.
//
// A routine's state lives in its coroutine promise; the scheduler names it by slot and generation
// (RoutineId), so a handle to an ended routine reads as done without keeping anything alive.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/pending.h"

namespace engine {

class Component;
class Scheduler;

enum class WaitKind : std::uint8_t { None, NextFrame, Seconds, Pending, Routine };

// One started routine: the scheduler's slot and the generation the slot had when it started.
struct RoutineId {
  static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t slot = kNoSlot;
  std::uint32_t generation = 0;
  friend bool operator==(RoutineId, RoutineId) = default;
};

// The routines that began waiting for the next frame while not in the scheduler's next-frame
// list, in the order they began to wait; the scheduler adds them to its list at the start of each
// frame. (A routine in that list that waits for the next frame again keeps its place there
// without coming here.) Kept lean: a next-frame wait is the most common step.
class NextFrameQueue {
 public:
  explicit NextFrameQueue(Scheduler* scheduler) : scheduler_(scheduler) {}
  ~NextFrameQueue();
  NextFrameQueue(const NextFrameQueue&) = delete;
  NextFrameQueue& operator=(const NextFrameQueue&) = delete;

  Scheduler* scheduler() const { return scheduler_; }
  void push(RoutineId id);

  // Raised when a routine ends (finishes or fails) or is stopped while it runs: the next-frame
  // pass looks at the routine it resumed only when this is up, so a resume that just waits again
  // costs the pass one read. May be raised by routines that other paths ran; the pass then finds
  // nothing to do.
  bool attention = false;

 private:
  friend class Scheduler;
  bool empty() const { return begin_ == end_; }
  void clear() {
    end_ = begin_;
    last_ = 0;
    sorted_ = true;
  }
  void grow();

  Scheduler* scheduler_;
  RoutineId* begin_ = nullptr;
  RoutineId* end_ = nullptr;
  RoutineId* capacity_ = nullptr;
  std::uint64_t last_ = 0;  // sequence of the last entry
  bool sorted_ = true;      // entries are in start order
};

class Routine {
 public:
  struct promise_type {
    // --- the routine's state while the scheduler keeps it (the hot part: what a resume reads
    // and writes, next to the frame's own resume pointer; the rest is in the scheduler's slot) ---
    static constexpr std::uint32_t kNotDue = std::numeric_limits<std::uint32_t>::max();
    NextFrameQueue* nextFrames = nullptr;
    // Its place in the scheduler's list of next-frame waits while it is there (kNotDue when it
    // is not): a routine in that list that waits for the next frame again stays where it is, and
    // one that waits for anything else, ends or is stopped clears its entry.
    std::uint32_t dueIndex = kNotDue;
    WaitKind wait = WaitKind::None;
    bool running = false;  // resumed by any path but the next-frame pass
    bool stopped = false;  // ends for good at its next wait
    RoutineId id;

    // Frames come from size-class pools: the frames of a scene's routines sit close together and
    // starting one does not go through the general allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Ending raises the pass's attention flag; the scheduler then destroys the frame.
    struct FinalWait {
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<promise_type> handle) const noexcept {
        handle.promise().nextFrames->attention = true;
      }
      void await_resume() const noexcept {}
    };
    FinalWait final_suspend() noexcept { return {}; }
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

// The slots of a scheduler: each live routine's frame and every slot's generation. Shared with the
// handles, so a handle may outlive the engine: the scheduler moves every slot on when it goes.
struct RoutineSlots {
  struct Slot {
    void* frame = nullptr;  // null while the slot is free
    std::uint32_t generation = 0;
  };
  std::vector<Slot> slots;
  bool live(RoutineId id) const {
    return id.slot < slots.size() && slots[id.slot].generation == id.generation;
  }
};

// What startRoutine returns: lets others wait for the routine or ask whether it has ended.
class RoutineHandle : public Pending {
 public:
  RoutineHandle() = default;
  RoutineHandle(std::shared_ptr<const RoutineSlots> slots, RoutineId id)
      : slots_(std::move(slots)), id_(id) {}
  // True once the routine has ended: finished, failed or stopped (or never started).
  bool isDone() const override { return !slots_ || !slots_->live(id_); }
  explicit operator bool() const { return static_cast<bool>(slots_); }
  RoutineId id() const { return id_; }
  const RoutineSlots* slots() const { return slots_.get(); }

 private:
  std::shared_ptr<const RoutineSlots> slots_;
  RoutineId id_;
};

// --- Waits ---------------------------------------------------------------------------------------

struct NextFrameWait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle handle) const {
    auto& p = handle.promise();
    p.wait = WaitKind::NextFrame;
    // A routine already in the scheduler's next-frame list keeps its place there.
    if (p.dueIndex == Routine::promise_type::kNotDue) [[unlikely]]
      p.nextFrames->push(p.id);
  }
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
  void await_suspend(Routine::Handle handle);
  void await_resume() const noexcept {}
};

struct RoutineWait {
  RoutineHandle other;
  bool await_ready() const noexcept { return other.isDone(); }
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
  return {routine};
}

}  // namespace engine
