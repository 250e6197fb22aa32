#pragma once
// Receives the cloud recognition service's events. For each search result it raises the scan
// screen controller's reset flag, pauses searching, makes the cloud target track the result,
// hands the result to that object, and 0.1 s later starts the target exchange.
#include <string>

#include "ar/cloud_reco_event_handler.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/ui/image.h"

namespace ar {
class CloudRecognitionService;
class ImageTracker;
class TargetFinder;
class TrackableBehaviour;
}  // namespace ar

namespace app {

class Actions;
class DownloadJSON;

class CloudRecognitionHandler : public engine::Component, public ar::CloudRecoEventHandler {
 public:
  engine::Ref<ar::CloudRecognitionService> m_CloudRecognition;  // on this object, at creation
  ar::ImageTracker* m_ImageTracker = nullptr;                   // taken when initialised
  ar::TargetFinder* m_ResultFinder = nullptr;                   // taken when initialised
  engine::Ref<DownloadJSON> m_DownloadJson;                     // found by type at creation
  engine::Ref<Actions> m_Actions;                               // found by type at creation
  engine::Ref<ar::TrackableBehaviour> m_TargetComponent;        // the cloud target; in the scene
  engine::Ref<engine::Image> m_CloudActivityIcon;               // optional
  engine::Ref<engine::Image> m_CloudIdleIcon;                   // optional

  void onInitialized() override;
  void onInitialized(ar::TargetFinder& finder) override;
  void onInitError(const std::string& error) override;
  void onUpdateError(const std::string& error) override;
  void onStateChanged(bool searching) override;
  void onNewSearchResult(const ar::SearchResult& result) override;
  void SetCloudActivityIconVisible(bool visible);
  engine::Routine Timer(std::string id, std::string name);

 protected:
  void awake() override;
  void update() override;
  void onDestroy() override;
};

}  // namespace app
