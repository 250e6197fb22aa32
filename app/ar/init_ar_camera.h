#pragma once
// Keeps the AR camera in continuous auto-focus: when the AR engine has started and whenever the
// app resumes from a pause.
#include "engine/core/component.h"

namespace app {

class InitArCamera : public engine::Component {
 public:
  void OnArStarted();
  void OnPaused(bool paused);

 protected:
  void awake() override;
};

}  // namespace app
