/*
 * Scales touchObject by comparing the distance between the first two fingers with the one stored
 * in the previous zoom frame. update wraps that step so that running out of memory registers a
 * low-memory listener, which leads to OnLowMemory; onDestroy takes the listener away again.
 */
#include "app/content/zoom_touch.h"

#include <cmath>
#include <new>

#include "app/content/touch_object.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"

namespace app {

void ZoomTouch::setTouchObject() {
  touchObject = findTouchObject(*this, touchObjectName, "scale");
}

void ZoomTouch::update() {
  try {
    zoomStep();
  } catch (const std::bad_alloc&) {
    // Memory ran out during the step: listen to the device's low-memory notices (once, however
    // often this happens) and leave the remembered distance as it was.
    engine::Log::warning("ZoomTouch: out of memory during a zoom step");
    if (lowMemoryListener_ == 0) {
      // The listener holds a Ref and looks it up on each notice, so a notice that finds the
      // behaviour gone does nothing.
      engine::Ref<ZoomTouch> self(this);
      lowMemoryListener_ = engine::Runtime::of(*this).device().addLowMemoryListener([self] {
        if (ZoomTouch* zoom = self.get()) zoom->OnLowMemory();
      });
    }
  }
}

void ZoomTouch::zoomStep() {
  if (!zoomIsActive) return;
  const engine::TouchInput& input = engine().touchInput();
  if (input.touchCount() < 2) return;
  const engine::Vec2 a = input.touch(0).position;
  const engine::Vec2 b = input.touch(1).position;
  const float d = std::hypot(a.x - b.x, a.y - b.y);
  if (engine::GameObject* object = touchObject.get()) {
    // With prebDistance 200 and zoomSpeed 30, a distance of 180 takes 30 off each scale component,
    // while 200 or 210 adds 30. prebDistance starts at 0, so the first zoom frame grows the
    // object.
    const float step = d < prebDistance ? -zoomSpeed : zoomSpeed;
    object->localScale = {object->localScale.x + step, object->localScale.y + step,
                          object->localScale.z + step};
  }
  prebDistance = d;
}

void ZoomTouch::OnLowMemory() {
  const std::size_t released = engine::AssetBundle::unloadUnusedAssets();
  engine::Log::info("ZoomTouch: low memory: " + std::to_string(released) +
                    " unused asset(s) released, asking for a garbage collection");
  engine::Runtime::of(*this).device().requestGarbageCollection();
}

void ZoomTouch::onDestroy() {
  if (lowMemoryListener_ != 0) {
    engine::Runtime::of(*this).device().removeLowMemoryListener(lowMemoryListener_);
    lowMemoryListener_ = 0;
  }
}

}  // namespace app
