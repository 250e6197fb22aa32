#pragma once
// The zoom behaviour of a 3D model: while two or more fingers are on the screen, the named object
// grows by `zoomSpeed` in every component of its local scale each frame in which the first two
// fingers are as far apart as in the last such frame or further, and shrinks by it when they are
// closer. The step is constant per frame; there is no bound.
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

namespace app {

class ZoomTouch : public engine::Component {
 public:
  float prebDistance = 0;  // pixels between the two fingers in the last zoom frame
  engine::Ref<engine::GameObject> touchObject;
  float zoomSpeed = 30;
  bool zoomIsActive = false;
  std::string touchObjectName;

  // Sets `touchObject` to the shown object named `touchObjectName`. When there is none the
  // behaviour logs which name it looked for and stays inert (nothing scales); the app goes on.
  void setTouchObject();
  // Releases the loaded assets nothing uses any more, then asks for a full garbage collection.
  void OnLowMemory();

  // Whether OnLowMemory listens to the device's low-memory notices.
  bool listensToLowMemory() const { return lowMemoryListener_ != 0; }

 protected:
  void update() override;
  void onDestroy() override;

 private:
  void zoomStep();
  int lowMemoryListener_ = 0;
};

}  // namespace app
