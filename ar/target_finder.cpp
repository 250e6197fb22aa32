/*
 * Keeps a list pairing each tracked result with a reference to its scene object; enableTracking
 * appends to it, and clearTrackables empties it.
 */
#include "ar/target_finder.h"

#include "ar/trackable_behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace ar {

TrackableBehaviour* TargetFinder::enableTracking(const SearchResult& result,
                                                 engine::GameObject& target) {
  auto* trackable = target.getComponent<TrackableBehaviour>();
  // Checked before anything changes, so a refused call leaves the list as it was.
  if (!trackable) {
    engine::Log::warning("AR: cannot track '" + result.targetName + "' on '" + target.name() +
                         "': the object has no trackable");
    return nullptr;
  }
  trackable->setTrackableName(result.targetName);
  // Duplicates are not filtered: enabling the same result twice lists it twice.
  tracked_.emplace_back(result, engine::Ref<engine::GameObject>(target));
  return trackable;
}

void TargetFinder::clearTrackables(bool destroyGameObjects) {
  ++clears_;
  // Emptied before any object is destroyed; objects already gone are skipped below.
  auto tracked = std::move(tracked_);
  tracked_.clear();
  if (!destroyGameObjects) return;
  for (auto& [result, object] : tracked)
    if (auto* o = object.get()) o->scene().destroy(*o);
}

std::vector<SearchResult> TargetFinder::trackedResults() const {
  std::vector<SearchResult> results;
  results.reserve(tracked_.size());
  for (const auto& [result, object] : tracked_) results.push_back(result);
  return results;
}

}  // namespace ar
