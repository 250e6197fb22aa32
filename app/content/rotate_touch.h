#pragma once
// The rotation behaviour of a 3D model: while exactly one finger moves over the screen (anywhere:
// it need not touch the model), the named object turns about its own axes by `horozontalSpeed`
// degrees per pixel. Horizontal movement drives Y and Z, vertical movement X; the turns apply one
// after the other (Y, then X, then Z), each about the object's current local axis.
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

namespace app {

class RotateTouch : public engine::Component {
 public:
  float xValue = 0;  // last angle applied about the local X axis, in degrees
  float yValue = 0;
  float zValue = 0;
  engine::Ref<engine::GameObject> touchObject;  // the object that turns
  bool canMoveObject = false;
  float horozontalSpeed = 0.5f;  // degrees per pixel of finger movement
  bool x = false, y = false, z = false;
  std::string touchObjectName;

  // Sets `touchObject` to the shown object named `touchObjectName`. When there is none the
  // behaviour logs which name it looked for and stays inert (nothing turns); the app goes on.
  void setTouchObject();

 protected:
  void update() override;
};

}  // namespace app
