/*
 * Shows the loader, requests the next scene and falls back to a message, all in one routine per
 * touch.
 */
#include "app/shell/touch_to_start.h"

#include "app/ar/shown.h"
#include "engine/core/engine.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace app {

void TouchToStart::awake() {
  if (loader) hide(loader);
}

void TouchToStart::OnClickScreen() {
  startRoutine(StartRoutine(), "OnClickScreen");
}

engine::Routine TouchToStart::StartRoutine() {
  show(loader);
  co_await engine::waitSeconds(kLoadDelay);
  try {
    engine().loadScene(kNextScene);
  } catch (const engine::Failure& failure) {
    // Caught here so that a failed request does not end the routine before the message below.
    engine::Log::error(failure.kind() + ": " + failure.what());
  }
  co_await engine::waitSeconds(kEmergencyDelay);
  show(emercengyMessage);
}

void TouchToStart::RestartScene() {
  engine().loadScene(scene().buildIndex());
}

}  // namespace app
