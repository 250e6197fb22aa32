/*
 * Links the AR engine to the registered handlers: awake attaches the service, the deliver methods
 * pass each event on to the handlers, and onDestroy detaches it. The initialised flag decides
 * which path gives a handler its finder: deliverInitialized for those already registered,
 * registerEventHandler for later ones. Without an AR engine there is no finder, and onInitialized
 * is not called.
 */
#include "ar/cloud_recognition_service.h"

#include "ar/ar_engine.h"
#include "engine/core/log.h"

namespace ar {

void CloudRecognitionService::awake() {
  auto* ar = ArEngine::of(*this);
  if (!ar) {
    engine::Log::warning(
        "AR: the cloud recognition service runs on an engine without an AR engine");
    return;
  }
  ar->attachService(*this);
  // An engine that is initialised already sets the flag here, so handlers registered from now on
  // get their finder at registration.
  if (ar->cloudInitialized()) initialized_ = true;
}

void CloudRecognitionService::onDestroy() {
  if (auto* ar = ArEngine::of(*this)) ar->detachService(*this);
  handlers_.clear();
}

void CloudRecognitionService::registerEventHandler(CloudRecoEventHandler& handler) {
  // A handler already in the list stops here, so it does not get onInitialized a second time.
  if (!handlers_.add(handler)) return;
  if (!initialized_) return;
  TargetFinder* finder = targetFinder();
  if (!finder) return;
  engine::guarded(typeName() + ".registerEventHandler", [&] { handler.onInitialized(*finder); });
}

bool CloudRecognitionService::unregisterEventHandler(CloudRecoEventHandler& handler) {
  return handlers_.remove(handler);
}

void CloudRecognitionService::setSearching(bool searching) {
  // Stored before the handlers run, so one that reads searching() sees the new value.
  searching_ = searching;
  handlers_.forEach(typeName() + " state change",
                    [&](CloudRecoEventHandler& h) { h.onStateChanged(searching); });
}

TargetFinder* CloudRecognitionService::targetFinder() const {
  auto* ar = ArEngine::of(*this);
  return ar ? &ar->targetFinder() : nullptr;
}

void CloudRecognitionService::deliverInitialized() {
  if (initialized_) return;
  // Set before the handlers run, so a nested call returns at once and a handler registered
  // meanwhile is served by registerEventHandler.
  initialized_ = true;
  TargetFinder* finder = targetFinder();
  if (!finder) return;
  handlers_.forEach(typeName() + " initialisation",
                    [&](CloudRecoEventHandler& h) { h.onInitialized(*finder); });
}

void CloudRecognitionService::deliverInitError(const std::string& error) {
  handlers_.forEach(typeName() + " init error",
                    [&](CloudRecoEventHandler& h) { h.onInitError(error); });
}

void CloudRecognitionService::deliverUpdateError(const std::string& error) {
  handlers_.forEach(typeName() + " update error",
                    [&](CloudRecoEventHandler& h) { h.onUpdateError(error); });
}

void CloudRecognitionService::deliverSearchResult(const SearchResult& result) {
  handlers_.forEach(typeName() + " search result",
                    [&](CloudRecoEventHandler& h) { h.onNewSearchResult(result); });
}

}  // namespace ar
