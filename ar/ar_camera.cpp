/*
 * Ties the component's life to the AR engine: it attaches at creation, opens and closes the camera
 * device as it is enabled and disabled, and detaches when destroyed.
 */
#include "ar/ar_camera.h"

#include "ar/ar_engine.h"
#include "engine/core/log.h"

namespace ar {

void ArCamera::awake() {
  if (auto* ar = ArEngine::of(*this))
    ar->attachCamera(*this);
  else
    engine::Log::warning("AR: the AR camera runs on an engine without an AR engine");
}

void ArCamera::onEnable() {
  if (auto* ar = ArEngine::of(*this)) ar->camera().open();
}

void ArCamera::onDisable() {
  if (auto* ar = ArEngine::of(*this)) ar->camera().close();
}

void ArCamera::onDestroy() {
  if (auto* ar = ArEngine::of(*this)) ar->detachCamera(*this);
}

}  // namespace ar
