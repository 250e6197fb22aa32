#pragma once
// The worker pool behind a listener. Each task serves one connection. It holds at most
// `maxConnections` connections (being served or waiting); a connection beyond that is handed to
// its task at once on the accepting thread with rejecting() true, so it can be answered with 503
// and closed instead of piling up.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fairserver {

class BoundedTaskQueue : public httplib::TaskQueue {
 public:
  BoundedTaskQueue(int threads, int maxConnections);
  ~BoundedTaskQueue() override;

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then joins the workers.
  void shutdown() override;

  // Connections accepted and not yet picked up by a worker.
  std::size_t waiting() const { return waiting_.load(std::memory_order_relaxed); }

  // True inside a task that is run only to be turned away.
  static bool rejecting();

 private:
  void work();

  int maxConnections_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool shutdown_ = false;
  std::atomic<std::size_t> waiting_{0};
  std::atomic<int> open_{0};  // queued + running
};

}  // namespace fairserver
