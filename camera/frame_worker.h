#pragma once
// One camera frame at a time on a worker thread of its own: the main thread hands a frame over
// and later takes the result back, and neither waits for the other beyond a short lock. The
// camera-driven backends (recognition posts, code decoding) run their slow work here so no frame
// of the app waits for it.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "camera/camera_source.h"

namespace camera {

template <class Result>
class FrameWorker {
 public:
  // Runs on the worker thread for each frame handed over; none keeps the earlier result.
  using Work = std::function<std::optional<Result>(const Frame&)>;

  explicit FrameWorker(Work work) : work_(std::move(work)), thread_([this] { run(); }) {}
  ~FrameWorker() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  FrameWorker(const FrameWorker&) = delete;
  FrameWorker& operator=(const FrameWorker&) = delete;

  // Hands `frame` over; it replaces a frame handed over that the worker has not begun.
  void submit(std::shared_ptr<const Frame> frame) {
    {
      std::lock_guard lock(mutex_);
      job_ = std::move(frame);
      busy_ = true;
    }
    wake_.notify_one();
  }

  struct Taken {
    std::optional<Result> result;  // the latest result not taken yet
    bool busy = false;             // a frame is still with the worker
  };
  // Both read under one lock, so a result that arrives in between is never missed.
  Taken take() {
    std::lock_guard lock(mutex_);
    Taken taken{std::move(result_), busy_};
    result_.reset();
    return taken;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return quit_ || job_; });
      if (quit_) return;
      auto frame = std::move(job_);
      job_.reset();
      lock.unlock();
      std::optional<Result> result = work_(*frame);
      frame.reset();
      lock.lock();
      if (result) result_ = std::move(result);
      busy_ = job_ != nullptr;
    }
  }

  Work work_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<const Frame> job_;  // the frame the worker takes next
  std::optional<Result> result_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace camera
