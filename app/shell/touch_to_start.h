#pragma once
// The start screen: a touch shows the loader and, 0.5 s later, loads the scene with build index 1
// in place of the start screen. The routine lives on the start screen, so its last step, an
// emergency message 3 s after the load request, shows only when the start screen is still there;
// `RestartScene` is the way back from that message.
//
// A load request that fails (the next scene is not in the build) is logged and the routine goes
// on to the emergency message, which is what the message is for.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

namespace app {

class TouchToStart : public engine::Component {
 public:
  engine::Ref<engine::GameObject> loader;  // may be absent
  engine::Ref<engine::GameObject> emercengyMessage;

  static constexpr int kNextScene = 1;
  static constexpr double kLoadDelay = 0.5;
  static constexpr double kEmergencyDelay = 3;

  void OnClickScreen();
  void RestartScene();

 protected:
  void awake() override;

 private:
  engine::Routine StartRoutine();
};

}  // namespace app
