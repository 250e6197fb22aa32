#pragma once
// Records posts for the organiser with group commit: a post's reply waits until its event is
// stored, and every post that arrives while one transaction commits joins the next one. Under
// load this turns many small commits into few large ones; the queue holds at most one event per
// waiting request, so it cannot grow without bound.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/store.h"

namespace fairserver {

class EventWriter {
 public:
  explicit EventWriter(Store& store);
  ~EventWriter();
  EventWriter(const EventWriter&) = delete;
  EventWriter& operator=(const EventWriter&) = delete;

  // Returns once the event is committed; throws StoreError when its transaction failed.
  void record(Event event);

 private:
  struct Batch {
    std::vector<Event> events;
    bool done = false;
    std::string error;
  };
  void run();

  Store& store_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable committed_;
  std::shared_ptr<Batch> open_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace fairserver
