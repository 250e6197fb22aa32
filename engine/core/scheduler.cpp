#include "engine/core/scheduler.h"

#include <algorithm>
#include <iterator>

#include "engine/core/block_pool.h"
#include "engine/core/guarded.h"

namespace engine {

namespace {
// Tolerance for "the clock is at or past the deadline": the clock is a product of a frame count
// and a step, so a deadline that falls exactly on a frame must count as reached.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

// --- routine frames and waits ----------------------------------------------------------------

void* Routine::promise_type::operator new(std::size_t size) {
  if (BlockPool* pool = BlockPool::forSize(size)) return pool->take();
  return ::operator new(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  if (BlockPool* pool = BlockPool::forSize(size))
    pool->giveBack(frame);
  else
    ::operator delete(frame);
}

void Routine::promise_type::unhandled_exception() {
  nextFrames->scheduler()->info_[id.slot].failure = std::current_exception();
}

void SecondsWait::await_suspend(Routine::Handle handle) const {
  auto& p = handle.promise();
  Scheduler& s = *p.nextFrames->scheduler();
  s.leaveDue(p);
  p.wait = WaitKind::Seconds;
  s.timed_.push_back({s.time_ + seconds, s.frame_, p.id});
  std::push_heap(s.timed_.begin(), s.timed_.end(), Scheduler::laterDeadline);
}

void PendingWait::await_suspend(Routine::Handle handle) {
  auto& p = handle.promise();
  Scheduler& s = *p.nextFrames->scheduler();
  s.leaveDue(p);
  p.wait = WaitKind::Pending;
  s.info_[p.id.slot].pending = std::move(pending);
  s.pending_.push_back(p.id);
}

void RoutineWait::await_suspend(Routine::Handle handle) const {
  auto& p = handle.promise();
  Scheduler& s = *p.nextFrames->scheduler();
  s.leaveDue(p);
  p.wait = WaitKind::Routine;
  if (other.slots() == s.slots_.get()) {
    s.info_[other.id().slot].waiters.push_back(p.id);
  } else {  // a routine of another engine: polled like any pending operation
    p.wait = WaitKind::Pending;
    s.info_[p.id.slot].pending = std::make_shared<RoutineHandle>(other);
    s.pending_.push_back(p.id);
  }
}

NextFrameQueue::~NextFrameQueue() {
  delete[] begin_;
}

void NextFrameQueue::push(RoutineId id) {
  if (end_ == capacity_) grow();
  const std::uint64_t sequence = scheduler_->info_[id.slot].sequence;
  sorted_ &= sequence >= last_;
  last_ = sequence;
  *end_++ = id;
}

void NextFrameQueue::grow() {
  const std::size_t size = static_cast<std::size_t>(end_ - begin_);
  const std::size_t capacity = std::max<std::size_t>(64, size * 2);
  auto* bigger = new RoutineId[capacity];
  std::copy(begin_, end_, bigger);
  delete[] begin_;
  begin_ = bigger;
  end_ = bigger + size;
  capacity_ = bigger + capacity;
}

// --- the scheduler ---------------------------------------------------------------------------

Scheduler::Scheduler() : slots_(std::make_shared<RoutineSlots>()), nextFrames_(this) {}

Scheduler::~Scheduler() {
  for (auto& slot : slots_->slots)
    if (slot.frame) {
      ++slot.generation;
      Routine::Handle h = handleOf(slot);
      slot.frame = nullptr;
      h.destroy();
    }
}

std::uint64_t Scheduler::sequenceOf(RoutineId id) const {
  return info_[id.slot].sequence;
}

void Scheduler::dropEnded(std::vector<RoutineId>& ids) const {
  std::erase_if(ids, [this](RoutineId id) { return !live(id); });
}

void Scheduler::sortByStart(RoutineId* begin, RoutineId* end) const {
  std::stable_sort(begin, end,
                   [this](RoutineId a, RoutineId b) { return sequenceOf(a) < sequenceOf(b); });
}

void Scheduler::setNow(std::uint64_t frame, double time) {
  frame_ = frame;
  time_ = time;
  if (dueHoles_ > 0) compactDue();
  // The next-frame waits begun before this frame go on in this frame's pass: those already in the
  // list (in start order) and those begun elsewhere.
  if (!nextFrames_.empty()) takeQueuedNextFrames();
}

void Scheduler::leaveDue(Routine::promise_type& p) {
  if (p.dueIndex == Routine::promise_type::kNotDue) return;
  due_[p.dueIndex] = nullptr;
  ++dueHoles_;
  p.dueIndex = Routine::promise_type::kNotDue;
}

void Scheduler::compactDue() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < due_.size(); ++i) {
    void* frame = due_[i];
    if (!frame) continue;
    if (kept != i) {
      due_[kept] = frame;
      promiseOf(frame).dueIndex = static_cast<std::uint32_t>(kept);
    }
    ++kept;
  }
  due_.resize(kept);
  dueHoles_ = 0;
}

void Scheduler::takeQueuedNextFrames() {
  const std::size_t middle = due_.size();
  for (const RoutineId* id = nextFrames_.begin_; id != nextFrames_.end_; ++id) {
    if (!live(*id)) continue;  // ended while it waited
    void* frame = slots_->slots[id->slot].frame;
    promiseOf(frame).dueIndex = static_cast<std::uint32_t>(due_.size());
    due_.push_back(frame);
  }
  const bool appendedSorted = nextFrames_.sorted_;
  nextFrames_.clear();
  if (middle == due_.size()) return;
  const auto byStart = [this](void* a, void* b) {
    return sequenceOf(promiseOf(a).id) < sequenceOf(promiseOf(b).id);
  };
  const auto split = due_.begin() + static_cast<std::ptrdiff_t>(middle);
  if (!appendedSorted) {
    std::stable_sort(due_.begin(), due_.end(), byStart);
  } else if (middle > 0 && byStart(*split, *(split - 1))) {
    std::inplace_merge(due_.begin(), split, due_.end(), byStart);
  } else {
    return;  // appended after the older ones: every place is already written
  }
  indexDue();
}

void Scheduler::indexDue() {
  for (std::size_t i = 0; i < due_.size(); ++i)
    promiseOf(due_[i]).dueIndex = static_cast<std::uint32_t>(i);
}

RoutineId Scheduler::create(Component* owner, Routine routine, std::string name) {
  auto& slots = slots_->slots;
  RoutineId id;
  if (freeSlots_.empty()) {
    id.slot = static_cast<std::uint32_t>(slots.size());
    slots.emplace_back();
    info_.emplace_back();
  } else {
    id.slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  id.generation = slots[id.slot].generation;
  Routine::Handle h = routine.release();
  slots[id.slot].frame = h.address();
  auto& p = h.promise();
  p.nextFrames = &nextFrames_;
  p.id = id;
  info_[id.slot].sequence = started_++;
  info_[id.slot].owner = owner;
  info_[id.slot].name = std::move(name);
  ++live_;
  return id;
}

void Scheduler::stop(RoutineId id) {
  if (!live(id)) return;
  auto& p = promise(id);
  p.stopped = true;
  if (running(p)) {  // ends when it reaches its next wait
    nextFrames_.attention = true;
    return;
  }
  finish(id);
}

void Scheduler::run(RoutineId id) {
  Routine::Handle h = handleOf(slots_->slots[id.slot]);
  auto& p = h.promise();
  if (p.wait == WaitKind::Pending) info_[id.slot].pending.reset();
  p.running = true;
  p.wait = WaitKind::None;
  h.resume();
  p.running = false;
  if (h.done() || p.stopped) finish(id);
}

void Scheduler::resume(RoutineId id) {
  if (!live(id)) return;  // ended while it waited
  auto& p = promise(id);
  if (running(p) || p.wait == WaitKind::None) return;
  run(id);
}

void Scheduler::finish(RoutineId id) {
  if (!live(id)) return;
  RoutineSlots::Slot& slot = slots_->slots[id.slot];
  Routine::Handle h = handleOf(slot);
  const bool stopped = h.promise().stopped;
  leaveDue(h.promise());  // its entry in the next-frame list (if it has one) goes
  SlotInfo info = std::exchange(info_[id.slot], SlotInfo{});
  // The slot is free before the frame goes: destructors of the routine's locals may start or stop
  // routines.
  ++slot.generation;
  slot.frame = nullptr;
  freeSlots_.push_back(id.slot);
  --live_;
  h.destroy();
  info.pending.reset();
  if (info.failure) logFailure(info.failure, "routine " + info.name);
  for (RoutineId waiter : info.waiters) {
    if (!live(waiter)) continue;
    auto& w = promise(waiter);
    if (running(w) || w.wait != WaitKind::Routine) continue;
    if (stopped)
      woken_.push_back(waiter);  // noticed at the next pass
    else
      run(waiter);  // goes on at once, as if the call had returned
  }
}

void Scheduler::takeDueTimers() {
  while (!timed_.empty() && timed_.front().deadline <= time_ + kTimeEpsilon) {
    std::pop_heap(timed_.begin(), timed_.end(), laterDeadline);
    const TimedEntry e = timed_.back();
    timed_.pop_back();
    if (!live(e.id)) continue;  // ended while it waited
    if (e.waitFrame == frame_)
      deferred_.push_back(e);  // began in this frame: goes on in a later one
    else
      ready_.push_back(e.id);
  }
  for (const TimedEntry& e : deferred_) {
    timed_.push_back(e);
    std::push_heap(timed_.begin(), timed_.end(), laterDeadline);
  }
  deferred_.clear();
}

void Scheduler::takeDonePending() {
  std::erase_if(pending_, [this](RoutineId id) {
    if (!live(id) || promise(id).wait != WaitKind::Pending) return true;
    const auto& pending = info_[id.slot].pending;
    if (pending && !pending->isDone()) return false;
    ready_.push_back(id);
    return true;
  });
}

void Scheduler::resumeReady() {
  if (due_.empty() && timed_.empty() && pending_.empty() && woken_.empty()) return;
  // Routines that begin a wait during the pass go into the lists for a later pass.
  ready_.clear();
  takeDueTimers();
  takeDonePending();
  ready_.insert(ready_.end(), woken_.begin(), woken_.end());
  woken_.clear();
  if (ready_.empty()) return resumeNextFrameWaits();
  // Other waits are over too: they go on between the next-frame waits, in start order. The
  // next-frame list keeps its entries (and its order); only routines leave it.
  dropEnded(ready_);
  sortByStart(ready_.data(), ready_.data() + ready_.size());
  auto next = ready_.begin();
  for (std::size_t i = 0; i < due_.size(); ++i) {
    if (!due_[i]) continue;
    const std::uint64_t sequence = sequenceOf(promiseOf(due_[i]).id);
    while (next != ready_.end() && sequenceOf(*next) < sequence) resume(*next++);
    if (void* frame = due_[i]) {  // unless one of those ended it
      resumeDue(frame);
      current_ = nullptr;  // the ready routines resumed next are not in the list
    }
  }
  while (next != ready_.end()) resume(*next++);
}

// The common pass: only next-frame waits are over. Entries of routines that wait for the next
// frame again stay as they are; the list is compacted at the start of a frame when some left.
void Scheduler::resumeNextFrameWaits() {
  // Read through an index: a routine's steps may stop others (their entries turn null) but never
  // add to or move the list.
  void* const* const entries = due_.data();
  const std::size_t count = due_.size();
  // Unrolled: a resume is a call and a return, and a loop branch per entry is a large share of
  // what is left around them.
#pragma GCC unroll 4
  for (std::size_t i = 0; i < count; ++i)
    if (void* frame = entries[i]) resumeDue(frame);
  current_ = nullptr;
}

// The routine the pass resumed ended, or something was stopped while it ran.
void Scheduler::settle(void* frame) {
  nextFrames_.attention = false;
  current_ = nullptr;  // finish may start routines, and a new frame may take this one's memory
  Routine::Handle h = Routine::Handle::from_address(frame);
  if (h.done() || h.promise().stopped) finish(h.promise().id);
}

bool Scheduler::anyWaitingOnPending() const {
  return std::any_of(pending_.begin(), pending_.end(), [this](RoutineId id) {
    if (!live(id) || promise(id).wait != WaitKind::Pending) return false;
    const auto& pending = info_[id.slot].pending;
    return pending && !pending->isDone();
  });
}

}  // namespace engine
