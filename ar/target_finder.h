#pragma once
// The result finder of the cloud recognition service, which is also the image tracker's image
// finder: one per AR engine. It answers whether a recognition request is in flight, starts the
// tracking of a result on a scene object and clears the results tracked so far.
#include <cstddef>
#include <utility>
#include <vector>

#include "ar/search_result.h"
#include "engine/core/ref.h"

namespace engine {
class GameObject;
}

namespace ar {

class TrackableBehaviour;

class TargetFinder {
 public:
  TargetFinder() = default;
  TargetFinder(const TargetFinder&) = delete;
  TargetFinder& operator=(const TargetFinder&) = delete;

  // Whether a recognition request to the cloud is in flight (set by the backend).
  bool isRequestInProgress() const { return requestInProgress_; }
  void setRequestInProgress(bool inProgress) { requestInProgress_ = inProgress; }

  // Starts tracking `result` on `target`: the target's trackable (its TrackableBehaviour) takes
  // the result's target name and the result joins the tracked results; the backend then drives
  // the trackable's status. Returns the trackable, or nullptr (logged as a warning, nothing
  // tracked) when the object carries none.
  TrackableBehaviour* enableTracking(const SearchResult& result, engine::GameObject& target);

  // Forgets the results tracked so far. Their scene objects stay, with their trackables and
  // statuses, unless `destroyGameObjects` is true (then they are destroyed at the end of the
  // frame).
  void clearTrackables(bool destroyGameObjects = false);

  // The results tracked since the last clear, oldest first.
  std::vector<SearchResult> trackedResults() const;
  // The same with the objects that track them (a backend follows them there).
  using Tracked = std::pair<SearchResult, engine::Ref<engine::GameObject>>;
  const std::vector<Tracked>& tracked() const { return tracked_; }
  std::size_t trackedCount() const { return tracked_.size(); }
  // How many times clearTrackables ran (for tests of the app).
  int clearCount() const { return clears_; }

 private:
  bool requestInProgress_ = false;
  std::vector<Tracked> tracked_;
  int clears_ = 0;
};

}  // namespace ar
