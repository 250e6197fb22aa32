/*
 * Turns cloud recognition events into tracking and a record download. At creation it finds its
 * collaborators and registers for the events; onInitialized then supplies the finder that
 * onNewSearchResult relies on, so it has to come before the first result. A result ends in Timer,
 * which passes the target's id and name to DownloadJSON. Between events, update mirrors the
 * service's state in the two icons.
 */
#include "app/ar/cloud_recognition_handler.h"

#include "app/ar/actions.h"
#include "app/ar/download_json.h"
#include "ar/ar_engine.h"
#include "ar/cloud_recognition_service.h"
#include "ar/image_tracker.h"
#include "ar/target_finder.h"
#include "ar/trackable_behaviour.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace app {

void CloudRecognitionHandler::awake() {
  m_CloudRecognition = gameObject().getComponent<ar::CloudRecognitionService>();
  if (m_CloudRecognition) m_CloudRecognition->registerEventHandler(*this);
  if (m_CloudActivityIcon) m_CloudActivityIcon->gameObject().setActive(false);
  m_DownloadJson = scene().findFirstComponent<DownloadJSON>();
  m_Actions = scene().findFirstComponent<Actions>();
}

void CloudRecognitionHandler::onDestroy() {
  // The service was given a reference to this object in awake, so it has to be withdrawn before
  // the object is gone.
  if (m_CloudRecognition) m_CloudRecognition->unregisterEventHandler(*this);
}

void CloudRecognitionHandler::update() {
  // Each reference is looked up once a frame: a look-up locks its weak pointer.
  ar::CloudRecognitionService* cloud = m_CloudRecognition.get();
  // m_ResultFinder is a plain pointer that stays null until onInitialized has run, so it is tested
  // along with the service's own state.
  if (cloud && cloud->isInitialized() && m_ResultFinder)
    SetCloudActivityIconVisible(m_ResultFinder->isRequestInProgress());
  if (engine::Image* idleIcon = m_CloudIdleIcon.get())
    idleIcon->setColor(cloud && cloud->searching() ? engine::Color::white : engine::Color::gray);
}

void CloudRecognitionHandler::SetCloudActivityIconVisible(bool visible) {
  if (engine::Image* icon = m_CloudActivityIcon.get()) icon->gameObject().setActive(visible);
}

void CloudRecognitionHandler::onInitialized() {
  engine::Log::info("Cloud Reco initialized");
  ar::ArEngine* arEngine = ar::ArEngine::of(*this);
  m_ImageTracker = arEngine ? arEngine->imageTracker() : nullptr;
  m_ResultFinder = m_ImageTracker ? &m_ImageTracker->imageFinder() : nullptr;
}

// Here the finder comes from the caller and not from the tracker, so it is set even when no
// tracker is found.
void CloudRecognitionHandler::onInitialized(ar::TargetFinder& finder) {
  engine::Log::info("Cloud Reco initialized");
  ar::ArEngine* arEngine = ar::ArEngine::of(*this);
  m_ImageTracker = arEngine ? arEngine->imageTracker() : nullptr;
  m_ResultFinder = &finder;
}

void CloudRecognitionHandler::onInitError(const std::string&) {}

void CloudRecognitionHandler::onUpdateError(const std::string&) {}

void CloudRecognitionHandler::onStateChanged(bool searching) {
  engine::Log::info(std::string("Cloud Reco searching: ") + (searching ? "on" : "off"));
}

void CloudRecognitionHandler::onNewSearchResult(const ar::SearchResult& result) {
  m_Actions->erarseLst = true;
  engine::Log::info(result.targetName);
  if (!result.metadata) {
    engine::Log::info("Target metadata not available.");
  } else {
    engine::Log::info("MetaData: " + *result.metadata);
    engine::Log::info("TargetName: " + result.targetName);
    engine::Log::info("Pointer: " + result.nativeHandle);
    engine::Log::info("TrackingRating: " + std::to_string(result.trackingRating));
    engine::Log::info("UniqueTargetId: " + result.uniqueTargetId);
  }
  // CloudTargetEventHandler switches searching on again when the target is lost or reset.
  m_CloudRecognition->setSearching(false);
  m_ResultFinder->clearTrackables(false);
  engine::GameObject& target = m_TargetComponent->gameObject();
  m_ResultFinder->enableTracking(result, target);
  // The receiver is matched by this message name and casts the payload back to ar::SearchResult,
  // so name and type must agree with CloudTargetEventHandler::awake.
  target.sendMessage("TargetCreated", result);
  startRoutine(Timer(result.uniqueTargetId, result.targetName), "Timer");
}

// Id and name are copies, since the result they come from belongs to the caller and may be gone
// after the wait.
engine::Routine CloudRecognitionHandler::Timer(std::string id, std::string name) {
  co_await engine::waitSeconds(0.1);
  m_DownloadJson->DownloadThis(id, name);
}

}  // namespace app
