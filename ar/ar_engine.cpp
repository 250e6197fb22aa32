/*
 * Passes what a backend reports to the app's callbacks and the scene's recognition service, and
 * keeps the state that decides whether a result gets through. `deliverEvents` is the way in: it
 * lets the backend call back into the notify, initialise and report methods. Service and camera
 * are plain pointers, so each component must detach before it is gone.
 */
#include "ar/ar_engine.h"

#include <algorithm>

#include "ar/ar_camera.h"
#include "ar/cloud_recognition_service.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/guarded.h"
#include "engine/core/log.h"

namespace ar {

namespace {

template <class C>
bool ownerGone(const C& callback) {
  // An empty weak pointer alone cannot tell a callback registered without an owner from one whose
  // owner has expired; `owned` does.
  if (!callback.owned) return false;
  auto owner = callback.owner.lock();
  return !owner || owner->isDestroyed();
}

// Runs each callback whose owner still exists; drops the others. Callbacks registered while
// this runs are kept and run from the next notification on.
template <class C, class F>
void runCallbacks(std::vector<C>& callbacks, std::string_view where, F&& call) {
  std::erase_if(callbacks, [](const C& c) { return ownerGone(c); });
  // Iterating over a copy lets a callback register another one, which may reallocate the original
  // vector.
  auto snapshot = callbacks;
  for (const C& c : snapshot) {
    // Checked again because an earlier callback in this pass may have destroyed this one's owner.
    if (ownerGone(c)) continue;
    engine::guarded(where, [&] { call(c.call); });
  }
}

}  // namespace

ArEngine::ArEngine(engine::Engine& engine)
    : PerEngine(engine, this, "AR: a second AR engine replaces the first one of this engine",
                &ArEngine::deliverEvents) {}

void ArEngine::registerStartedCallback(StartedCallback callback, const engine::Component* owner) {
  Callback<StartedCallback> entry{std::move(callback), {}, owner != nullptr};
  if (owner) entry.owner = owner->weak_from_this();
  // The entry goes into both lists: this one gives the single catch-up run, the permanent one
  // serves later `notifyStarted` calls.
  if (started_) lateStarted_.push_back(entry);
  startedCallbacks_.push_back(std::move(entry));
}

void ArEngine::registerPausedCallback(PausedCallback callback, const engine::Component* owner) {
  Callback<PausedCallback> entry{std::move(callback), {}, owner != nullptr};
  if (owner) entry.owner = owner->weak_from_this();
  pausedCallbacks_.push_back(std::move(entry));
}

void ArEngine::notifyStarted() {
  started_ = true;
  lateStarted_.clear();  // every callback runs now
  runCallbacks(startedCallbacks_, "AR started callback", [](const StartedCallback& f) { f(); });
}

void ArEngine::notifyPaused(bool paused) {
  paused_ = paused;
  runCallbacks(pausedCallbacks_, "AR paused callback",
               [paused](const PausedCallback& f) { f(paused); });
}

void ArEngine::initializeCloud() {
  cloudInitialized_ = true;
  if (service_) service_->deliverInitialized();
}

void ArEngine::reportInitError(const std::string& error) {
  if (service_) service_->deliverInitError(error);
}

void ArEngine::reportUpdateError(const std::string& error) {
  if (service_) service_->deliverUpdateError(error);
}

bool ArEngine::recognitionRunning(std::string* why) const {
  // The first condition that fails gives the reason, and the null check on the service must come
  // first because the next three tests dereference it.
  const char* reason = nullptr;
  if (!service_)
    reason = "the scene has no cloud recognition service";
  else if (!service_->isActiveAndEnabled())
    reason = "the cloud recognition service is disabled";
  else if (!service_->isInitialized())
    reason = "the cloud recognition service is not initialised";
  else if (!service_->searching())
    reason = "searching is paused";
  else if (trackerMissing_)
    reason = "there is no image tracker";
  else if (!tracker_.isActive())
    reason = "the image tracker is stopped";
  else if (paused_)
    reason = "the app is paused";
  else if (cameraComponent_ && !cameraComponent_->cameraRunning())
    reason = "the AR camera is off";
  if (reason && why) *why = reason;
  return reason == nullptr;
}

bool ArEngine::reportSearchResult(SearchResult result) {
  std::string why;
  if (!recognitionRunning(&why)) {
    engine::Log::debug("AR: search result '" + result.targetName + "' dropped: " + why);
    return false;
  }
  if (result.trackingRating < 0 || result.trackingRating > 5) {
    engine::Log::warning("AR: tracking rating " + std::to_string(result.trackingRating) + " of '" +
                         result.targetName + "' is outside 0 … 5");
    // A rating of 7 becomes 5 and -1 becomes 0; the result is still delivered.
    result.trackingRating = std::clamp(result.trackingRating, 0, 5);
  }
  service_->deliverSearchResult(result);
  return true;
}

void ArEngine::attachService(CloudRecognitionService& service) {
  service_ = &service;
}

void ArEngine::detachService(CloudRecognitionService& service) {
  // If another service has attached since, the late detach of the old one must not clear the new
  // pointer.
  if (service_ == &service) service_ = nullptr;
}

void ArEngine::attachCamera(ArCamera& camera) {
  cameraComponent_ = &camera;
}

void ArEngine::detachCamera(ArCamera& camera) {
  // A camera that has been replaced leaves here, so its destruction does not close the device
  // under its successor.
  if (cameraComponent_ != &camera) return;
  cameraComponent_ = nullptr;
  camera_.close();
}

void ArEngine::deliverEvents() {
  if (!lateStarted_.empty()) {
    // Moved out first, so a callback registered during this run lands in the emptied list and
    // waits for the next events phase.
    auto late = std::move(lateStarted_);
    lateStarted_.clear();
    runCallbacks(late, "AR started callback", [](const StartedCallback& f) { f(); });
  }
  if (auto* b = backend()) b->deliver(*this);
}

}  // namespace ar
