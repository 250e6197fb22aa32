/*
 * Turns handler callbacks into strings in a trace owned by the test, so that a whole sequence of
 * events can be compared at once. The recorders keep a reference to the trace, which has to exist
 * for as long as callbacks can arrive; several recorders may share one to show their relative
 * order. CloudRecorder registers itself with the service beside it, while a StatusRecorder has to
 * be registered by the test.
 */
#pragma once
// Handlers that write what they receive into a trace, for the AR engine tests.
#include <functional>
#include <string>
#include <vector>

#include "ar/cloud_reco_event_handler.h"
#include "ar/cloud_recognition_service.h"
#include "ar/target_finder.h"
#include "ar/trackable_event_handler.h"
#include "engine/core/component.h"

namespace artest {

using Trace = std::vector<std::string>;

class StatusRecorder : public engine::Component, public ar::TrackableEventHandler {
 public:
  // The name prefixes each entry, as in "a:NO_POSE>TRACKED", to tell handlers with a common trace
  // apart.
  explicit StatusRecorder(Trace& trace, std::string name = "h") : trace_(trace), name_(name) {}
  std::function<void()> onChange;
  void onTrackableStatusChanged(ar::TrackingStatus previous, ar::TrackingStatus current) override {
    trace_.push_back(name_ + ":" + ar::statusName(previous) + ">" + ar::statusName(current));
    // Runs after the entry is written, so a handler that unregisters itself here has still
    // recorded the change.
    if (onChange) onChange();
  }

 private:
  Trace& trace_;
  std::string name_;
};

class CloudRecorder : public engine::Component, public ar::CloudRecoEventHandler {
 public:
  explicit CloudRecorder(Trace& trace) : trace_(trace) {}
  using ar::CloudRecoEventHandler::onInitialized;
  // Registers with the service on its own object at creation, as the app's handler does.
  void awake() override {
    // Without a service on the same object the recorder stays unregistered and its trace stays
    // empty.
    if (auto* service = gameObject().getComponent<ar::CloudRecognitionService>())
      service->registerEventHandler(*this);
  }
  // Null until the initialisation has been delivered to this handler.
  ar::TargetFinder* finder = nullptr;
  void onInitialized(ar::TargetFinder& f) override {
    finder = &f;
    trace_.push_back("initialized");
  }
  void onInitError(const std::string& e) override { trace_.push_back("init error " + e); }
  void onUpdateError(const std::string& e) override { trace_.push_back("update error " + e); }
  void onStateChanged(bool searching) override {
    trace_.push_back(searching ? "searching on" : "searching off");
  }
  void onNewSearchResult(const ar::SearchResult& r) override {
    // The id comes before the name, then the rating: "result id-1 logo 3".
    trace_.push_back("result " + r.uniqueTargetId + " " + r.targetName + " " +
                     std::to_string(r.trackingRating));
  }

 private:
  Trace& trace_;
};

}  // namespace artest
