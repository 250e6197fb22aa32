#pragma once
// The image-target component on a target object: the AR engine's trackable. It holds the
// trackable's name and its current status and detail, and reports each status change to its
// handlers. The AR engine's backend drives the status; the app only reads it.
#include <string>

#include "ar/handler_list.h"
#include "ar/trackable_event_handler.h"
#include "ar/tracking_status.h"
#include "engine/core/component.h"

namespace ar {

class TrackableBehaviour : public engine::Component {
 public:
  TrackableBehaviour() = default;
  explicit TrackableBehaviour(std::string trackableName)
      : trackableName_(std::move(trackableName)) {}

  // The target's name; the cloud target gets the recognised result's target name when tracking
  // starts on it (TargetFinder::enableTracking). Empty until then.
  const std::string& trackableName() const { return trackableName_; }
  void setTrackableName(std::string name) { trackableName_ = std::move(name); }

  // NO_POSE / NOT_OBSERVED until the backend reports otherwise.
  TrackingStatus status() const { return status_; }
  StatusDetail statusDetail() const { return detail_; }

  // Registering delivers one change at once, from NO_POSE to the current status (also when the
  // current status is NO_POSE). Registering a handler twice changes nothing and delivers nothing.
  void registerTrackableEventHandler(TrackableEventHandler& handler);
  // Returns whether the handler was registered.
  bool unregisterTrackableEventHandler(TrackableEventHandler& handler);
  std::size_t handlerCount() const { return handlers_.size(); }

  // Sets the status and detail; when the status differs from the current one every handler gets
  // (previous, new). A change of the detail alone is stored and not reported. Called by the
  // AR engine's backend in the events phase.
  void setStatus(TrackingStatus status, StatusDetail detail);
  void setStatus(TrackingStatus status) { setStatus(status, defaultDetail(status)); }

 protected:
  void onDestroy() override;

 private:
  std::string trackableName_;
  TrackingStatus status_ = TrackingStatus::NoPose;
  StatusDetail detail_ = StatusDetail::NotObserved;
  HandlerList<TrackableEventHandler> handlers_;
};

}  // namespace ar
