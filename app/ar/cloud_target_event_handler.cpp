/*
 * Couples the cloud target's tracking state to the search: a found target switches it off, a lost
 * one switches it on, and OnReset takes the lost path before clearing the finder's trackables. New
 * results arrive as a "TargetCreated" message and go on to CloudContentManager.
 */
#include "app/ar/cloud_target_event_handler.h"

#include <any>

#include "app/ar/cloud_content_manager.h"
#include "ar/ar_engine.h"
#include "ar/cloud_recognition_service.h"
#include "ar/image_tracker.h"
#include "ar/target_finder.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace app {

void CloudTargetEventHandler::awake() {
  TargetEventHandler::awake();
  m_CloudRecognition = scene().findFirstComponent<ar::CloudRecognitionService>();
  m_CloudContentManager = scene().findFirstComponent<CloudContentManager>();
  registerMessage("TargetCreated", [this](const std::any& result) {
    // The cast throws std::bad_any_cast unless the sender passed exactly an ar::SearchResult.
    TargetCreated(std::any_cast<const ar::SearchResult&>(result));
  });
}

void CloudTargetEventHandler::TargetCreated(const ar::SearchResult& result) {
  m_CloudContentManager->HandleSearchResult(result);
}

void CloudTargetEventHandler::OnTrackingFound() {
  engine::Log::info("Cloud target found");
  TargetEventHandler::OnTrackingFound();
  if (m_CloudRecognition) m_CloudRecognition->setSearching(false);
}

void CloudTargetEventHandler::OnTrackingLost() {
  engine::Log::info("Cloud target lost");
  TargetEventHandler::OnTrackingLost();
  if (m_CloudRecognition) m_CloudRecognition->setSearching(true);
}

void CloudTargetEventHandler::OnReset() {
  engine::Log::info("Cloud target reset");
  // Going through OnTrackingLost also resumes searching, so new results can come in after a reset.
  OnTrackingLost();
  if (ar::ArEngine* arEngine = ar::ArEngine::of(*this))
    if (ar::ImageTracker* tracker = arEngine->imageTracker())
      tracker->imageFinder().clearTrackables(false);
}

}  // namespace app
