/*
 * Callers append events to a shared open batch and sleep while one thread stores it. That thread
 * detaches the batch under the mutex, stores it unlocked, then publishes the outcome and wakes the
 * callers.
 */
#include "server/event_writer.h"

namespace fairserver {

EventWriter::EventWriter(Store& store) : store_(store), thread_([this] { run(); }) {}

EventWriter::~EventWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Events still waiting are stored before join returns.
  work_.notify_all();
  thread_.join();
}

void EventWriter::record(Event event) {
  std::unique_lock lock(mutex_);
  if (!open_) open_ = std::make_shared<Batch>();
  // Keeps the batch alive after run() takes open_.
  std::shared_ptr<Batch> mine = open_;
  mine->events.push_back(std::move(event));
  work_.notify_one();
  committed_.wait(lock, [&] { return mine->done; });
  if (!mine->error.empty()) throw StoreError(mine->error);
}

void EventWriter::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    work_.wait(lock, [&] { return stopping_ || open_; });
    if (!open_) return;  // stopping with nothing left
    std::shared_ptr<Batch> batch = std::move(open_);
    open_.reset();
    // Lets new callers fill the next batch meanwhile.
    lock.unlock();
    std::string error;
    try {
      store_.record(batch->events);
    } catch (const std::exception& e) {
      error = e.what();
    }
    lock.lock();
    batch->done = true;
    batch->error = std::move(error);
    committed_.notify_all();
  }
}

}  // namespace fairserver
