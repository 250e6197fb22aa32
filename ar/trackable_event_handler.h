#pragma once
// Receives the status changes of a trackable (TrackableBehaviour).
#include "ar/tracking_status.h"

namespace ar {

class TrackableEventHandler {
 public:
  virtual ~TrackableEventHandler() = default;
  virtual void onTrackableStatusChanged(TrackingStatus previous, TrackingStatus current) = 0;
};

}  // namespace ar
