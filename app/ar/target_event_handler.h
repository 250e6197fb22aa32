#pragma once
// Reacts when the AR engine reports that a target's tracking state changed: shows or hides
// everything under the target, switches the scan hint and the screenshot button, keeps the 2D
// stand panel on screen after a 2D target is lost, and raises the settings flags that the scan
// screen controller polls.
#include <memory>
#include <string>

#include "ar/trackable_event_handler.h"
#include "ar/tracking_status.h"
#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/ui/label.h"

namespace ar {
class TrackableBehaviour;
}

namespace app {

class TargetEventHandler : public engine::Component, public ar::TrackableEventHandler {
 public:
  using ObjectRef = engine::Ref<engine::GameObject>;

  engine::Ref<ar::TrackableBehaviour> mTarget;  // looked up at creation
  ar::TrackingStatus m_PreviousStatus = ar::TrackingStatus::NoPose;
  ar::TrackingStatus m_NewStatus = ar::TrackingStatus::NoPose;
  ObjectRef standCanvas;
  ObjectRef standAR;
  ObjectRef btnScan;
  std::string serverMessage;
  engine::Ref<engine::Label> txtScan;
  ObjectRef scanLine;
  ObjectRef btnScreenshot;

  void onTrackableStatusChanged(ar::TrackingStatus previous, ar::TrackingStatus current) override;
  void OnTargetStatusChanged(ar::TrackingStatus previous, ar::TrackingStatus current);
  virtual void OnTrackingFound();
  virtual void OnTrackingLost();
  void CloseCanvas();
  std::shared_ptr<engine::Sprite> LoadSprite(const std::string& path);

 protected:
  void awake() override;
  void onDestroy() override;

  std::string targetName() const;
  std::string statusText() const;
  // Enables or disables every renderer, collider and canvas under the target, hidden ones too.
  void setContentEnabled(bool enabled);
};

}  // namespace app
