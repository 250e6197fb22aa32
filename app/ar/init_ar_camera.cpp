/*
 * At creation, hooks two callbacks into the AR engine, and both end in OnArStarted, so a resume
 * repeats what the engine start did; with no engine, nothing is registered.
 */
#include "app/ar/init_ar_camera.h"

#include "ar/ar_engine.h"
#include "ar/camera_device.h"

namespace app {

void InitArCamera::awake() {
  ar::ArEngine* arEngine = ar::ArEngine::of(*this);
  if (!arEngine) return;
  arEngine->registerStartedCallback([this] { OnArStarted(); }, this);
  arEngine->registerPausedCallback([this](bool paused) { OnPaused(paused); }, this);
}

void InitArCamera::OnArStarted() {
  if (ar::ArEngine* arEngine = ar::ArEngine::of(*this))
    arEngine->camera().setFocusMode(ar::FocusMode::ContinuousAuto);
}

void InitArCamera::OnPaused(bool paused) {
  if (!paused) OnArStarted();
}

}  // namespace app
