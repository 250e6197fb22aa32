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
  p.wait = WaitKind::Seconds;
  s.timed_.push_back({s.time_ + seconds, s.frame_, p.id});
  std::push_heap(s.timed_.begin(), s.timed_.end(), Scheduler::laterDeadline);
}

void PendingWait::await_suspend(Routine::Handle handle) {
  auto& p = handle.promise();
  Scheduler& s = *p.nextFrames->scheduler();
  p.wait = WaitKind::Pending;
  s.info_[p.id.slot].pending = std::move(pending);
  s.pending_.push_back(p.id);
}

void RoutineWait::await_suspend(Routine::Handle handle) const {
  auto& p = handle.promise();
  Scheduler& s = *p.nextFrames->scheduler();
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
  // The next-frame waits begun before this frame go on in this frame's pass: those the last pass
  // kept (in start order) and those begun elsewhere.
  if (nextFrames_.empty()) return;
  std::erase_if(due_, [](const DueEntry& e) { return !e.frame; });
  const auto middle = static_cast<std::ptrdiff_t>(due_.size());
  for (const RoutineId* id = nextFrames_.begin_; id != nextFrames_.end_; ++id)
    if (live(*id)) due_.push_back({*id, slots_->slots[id->slot].frame});
  const bool appendedSorted = nextFrames_.sorted_;
  nextFrames_.clear();
  if (middle == static_cast<std::ptrdiff_t>(due_.size())) return indexDue();
  const auto byStart = [this](const DueEntry& a, const DueEntry& b) {
    return sequenceOf(a.id) < sequenceOf(b.id);
  };
  if (!appendedSorted)
    std::stable_sort(due_.begin(), due_.end(), byStart);
  else if (middle > 0 && byStart(due_[middle], due_[middle - 1]))
    std::inplace_merge(due_.begin(), due_.begin() + middle, due_.end(), byStart);
  indexDue();
}

void Scheduler::indexDue() {
  for (std::size_t i = 0; i < due_.size(); ++i)
    Routine::Handle::from_address(due_[i].frame).promise().dueIndex = static_cast<std::uint32_t>(i);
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
  if (running(p)) return;  // ends when it reaches its next wait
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
  const auto& p = promise(id);
  if (running(p) || p.wait == WaitKind::None) return;
  run(id);
}

void Scheduler::finish(RoutineId id) {
  if (!live(id)) return;
  RoutineSlots::Slot& slot = slots_->slots[id.slot];
  Routine::Handle h = handleOf(slot);
  const bool stopped = h.promise().stopped;
  // Its entry in the next-frame list (if it has one) no longer names a frame.
  if (const std::uint32_t at = h.promise().dueIndex;
      at < due_.size() && due_[at].frame == slot.frame)
    due_[at].frame = nullptr;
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
  if (ready_.empty()) {
    resumeNextFrameWaits();
    return;
  }
  dropEnded(ready_);
  sortByStart(ready_.data(), ready_.data() + ready_.size());
  merged_.clear();
  auto next = ready_.begin();
  for (const DueEntry& e : due_) {
    if (!live(e.id)) continue;
    while (next != ready_.end() && sequenceOf(*next) < sequenceOf(e.id)) merged_.push_back(*next++);
    merged_.push_back(e.id);
  }
  merged_.insert(merged_.end(), next, ready_.end());
  due_.clear();
  for (RoutineId id : merged_) resume(id);
}

// The common pass: only next-frame waits are over. The steps of resume() and run(), written out.
// A routine that waits for the next frame again keeps its place in the list (compacted in place,
// so the list stays in start order without being built again).
void Scheduler::resumeNextFrameWaits() {
  DueEntry* const begin = due_.data();
  DueEntry* const end = begin + due_.size();
  DueEntry* kept = begin;
  for (DueEntry* e = begin; e != end; ++e) {
    if (!e->frame) continue;  // ended while it waited
    Routine::Handle h = Routine::Handle::from_address(e->frame);
    auto& p = h.promise();
    // A routine waiting for the next frame is not running. Its wait stays NextFrame while it runs
    // (running() tells it is running); the wait it reaches next overwrites it.
    if (p.wait != WaitKind::NextFrame || running(p)) continue;
    p.inPass = true;
    h.resume();
    p.inPass = false;
    if (h.done() || p.stopped) [[unlikely]] {
      finish(e->id);
      continue;
    }
    if (p.wait != WaitKind::NextFrame) continue;
    if (kept != e) {  // moved down over ended ones
      p.dueIndex = static_cast<std::uint32_t>(kept - begin);
      *kept = *e;
    }
    ++kept;
  }
  due_.resize(static_cast<std::size_t>(kept - begin));
}

bool Scheduler::anyWaitingOnPending() const {
  return std::any_of(pending_.begin(), pending_.end(), [this](RoutineId id) {
    if (!live(id) || promise(id).wait != WaitKind::Pending) return false;
    const auto& pending = info_[id.slot].pending;
    return pending && !pending->isDone();
  });
}

}  // namespace engine
