#pragma once
// The scripted backend: tests and the host's scenario scripts push what the AR engine would
// report, and the engine delivers it, in push order, in the next events phase (never at the
// push). Install it with `auto& backend = ar.useBackend<ScriptedArBackend>();`.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ar/ar_backend.h"
#include "ar/search_result.h"
#include "ar/target_pose.h"
#include "ar/tracking_status.h"
#include "engine/core/ref.h"

namespace ar {

class TrackableBehaviour;

class ScriptedArBackend : public ArBackend {
 public:
  // The cloud recognition becomes initialised; the service's handlers get onInitialized(finder).
  void initialize();
  void initError(std::string error);
  void updateError(std::string error);
  // A recognition; delivered only while recognition runs (ArEngine), else dropped and logged.
  void pushSearchResult(SearchResult result);
  void setRequestInProgress(bool inProgress);
  // The status of the trackable on the object found by name or "Parent/Child" path in the
  // current scene (hidden objects included); a warning when there is none.
  void setStatus(std::string objectName, TrackingStatus status);
  void setStatus(std::string objectName, TrackingStatus status, StatusDetail detail);
  void setStatus(TrackableBehaviour& trackable, TrackingStatus status);
  void setStatus(TrackableBehaviour& trackable, TrackingStatus status, StatusDetail detail);
  // Where the camera sees the target on the object found by name or "Parent/Child" path: its
  // pose in the AR camera's space. A target that the backend reports found without a pose of
  // its own is placed at defaultTargetPose in front of the main camera, at that report.
  void setPose(std::string objectName, TargetPose pose);

  // The app was paused (true) or resumed (false); the engine has started.
  void pause(bool paused);
  void start();

  // Whether something waits for the next events phase.
  bool hasPending() const { return !queue_.empty(); }

  void deliver(ArEngine& ar) override;

 private:
  void push(std::string what, std::function<void(ArEngine&)> step);
  std::vector<std::pair<std::string, std::function<void(ArEngine&)>>> queue_;
  std::set<std::string> posed_;  // objects whose pose a script set
};

}  // namespace ar
