/*
 * Keeps a trackable's latest status and detail and tells registered handlers about status changes,
 * replaying the current status to each newly added one.
 */
#include "ar/trackable_behaviour.h"

namespace ar {

void TrackableBehaviour::registerTrackableEventHandler(TrackableEventHandler& handler) {
  if (!handlers_.add(handler)) return;
  const TrackingStatus current = status_;
  engine::guarded(typeName() + ".registerTrackableEventHandler",
                  [&] { handler.onTrackableStatusChanged(TrackingStatus::NoPose, current); });
}

bool TrackableBehaviour::unregisterTrackableEventHandler(TrackableEventHandler& handler) {
  return handlers_.remove(handler);
}

void TrackableBehaviour::setStatus(TrackingStatus status, StatusDetail detail) {
  // Stored before the equality check, which would otherwise drop a new detail under an unchanged
  // status.
  detail_ = detail;
  if (status == status_) return;
  const TrackingStatus previous = status_;
  // Stored before the handlers run, so a callback that calls status() does not read the old value.
  status_ = status;
  handlers_.forEach(typeName() + " status change", [&](TrackableEventHandler& h) {
    h.onTrackableStatusChanged(previous, status);
  });
}

void TrackableBehaviour::onDestroy() {
  handlers_.clear();
}

}  // namespace ar
