#pragma once
// The tracking handler of the cloud target: the found and lost handling, plus pausing searching
// while the target is tracked and resuming it when the target is lost; each new result goes to
// the content manager.
#include "app/ar/target_event_handler.h"
#include "ar/search_result.h"

namespace ar {
class CloudRecognitionService;
}

namespace app {

class CloudContentManager;

class CloudTargetEventHandler : public TargetEventHandler {
 public:
  engine::Ref<ar::CloudRecognitionService> m_CloudRecognition;  // found by type at creation
  engine::Ref<CloudContentManager> m_CloudContentManager;       // found by type at creation

  void TargetCreated(const ar::SearchResult& result);
  void OnTrackingFound() override;
  void OnTrackingLost() override;
  void OnReset();

 protected:
  void awake() override;
};

}  // namespace app
