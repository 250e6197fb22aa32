/*
 * Runs tasks on a fixed set of worker threads and counts those that are open. A task under the
 * limit is queued under the mutex and picked up by work(); one over it runs on the calling thread
 * while a thread-local flag is set.
 */
#include "server/bounded_task_queue.h"

namespace fairserver {
namespace {
thread_local bool tRejecting = false;
}

BoundedTaskQueue::BoundedTaskQueue(int threads, int maxConnections)
    : maxConnections_(maxConnections < 1 ? 1 : maxConnections) {
  if (threads < 1) threads = 1;
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

BoundedTaskQueue::~BoundedTaskQueue() {
  shutdown();
}

bool BoundedTaskQueue::rejecting() {
  return tRejecting;
}

void BoundedTaskQueue::enqueue(std::function<void()> fn) {
  if (open_.load() >= maxConnections_) {
    tRejecting = true;
    fn();
    tRejecting = false;
    return;
  }
  open_.fetch_add(1);
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    waiting_.fetch_add(1, std::memory_order_relaxed);
  }
  ready_.notify_one();
}

void BoundedTaskQueue::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (shutdown_ && threads_.empty()) return;
    shutdown_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void BoundedTaskQueue::work() {
  while (true) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return shutdown_ || !jobs_.empty(); });
      // Shutdown ends a worker only once the queue is empty, so tasks already queued still run.
      if (jobs_.empty()) return;
      fn = std::move(jobs_.front());
      jobs_.pop_front();
      waiting_.fetch_sub(1, std::memory_order_relaxed);
    }
    fn();
    // Lowered after the task, not when it is taken: with a limit of 2, one running and one waiting
    // task fill it.
    open_.fetch_sub(1);
  }
}

}  // namespace fairserver
