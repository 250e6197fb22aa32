#pragma once
// The threads that do the blocking part of a request (database lookups, the durable event row),
// so that the event loops never wait for the database. The queue is bounded: when it is full a
// job is refused at once and the caller answers 503 instead of letting work pile up.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fairserver {

class WorkerPool {
 public:
  WorkerPool(int threads, std::size_t maxQueued);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job`; false (and `job` dropped) when the queue is full or the pool stopped.
  bool post(std::function<void()> job);

  // Runs what is queued, then joins the threads. Safe to call more than once.
  void stop();

 private:
  void work();

  std::size_t maxQueued_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace fairserver
