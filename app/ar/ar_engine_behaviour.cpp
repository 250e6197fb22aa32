/*
 * Restarts recognition from a routine that stops the image tracker, lets 0.1 s pass and starts it
 * again, and ends quietly when no tracker can be found.
 */
#include "app/ar/ar_engine_behaviour.h"

#include "ar/ar_engine.h"
#include "ar/image_tracker.h"
#include "engine/core/log.h"

namespace app {

namespace {

ar::ImageTracker* trackerOf(const engine::Component& component) {
  ar::ArEngine* arEngine = ar::ArEngine::of(component);
  return arEngine ? arEngine->imageTracker() : nullptr;
}

}  // namespace

void ArEngineBehaviour::ResetScan() {
  startRoutine(ResetScanRoutine(), "ResetScan");
}

engine::Routine ArEngineBehaviour::ResetScanRoutine() {
  ar::ImageTracker* tracker = trackerOf(*this);
  if (!tracker) co_return;
  engine::Log::info("Tracking stops");
  tracker->stop();
  co_await engine::waitSeconds(0.1);
  // Looked up again because the tracker could have gone during the wait, and the earlier pointer
  // would then dangle.
  tracker = trackerOf(*this);
  if (!tracker) co_return;
  engine::Log::info("Tracking starts");
  tracker->start();
}

}  // namespace app
