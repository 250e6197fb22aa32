#pragma once
// The AR engine's camera component. Its enable flag (Component::setEnabled) releases and
// reclaims the camera: while it is enabled and its object is active the AR camera runs; when it
// is disabled or hidden the camera is released for others (the code scanner's own camera).
// While the AR camera does not run, the AR engine reports no newly found target.
#include "engine/core/component.h"

namespace ar {

class ArCamera : public engine::Component {
 public:
  bool cameraRunning() const { return isActiveAndEnabled(); }

 protected:
  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
};

}  // namespace ar
