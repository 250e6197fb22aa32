#pragma once
// The tap-to-animate behaviour of a 3D model: every press of the screen casts a ray from the main
// camera through the pressed point; each listed collider it hits starts a half-second timer that
// then writes a number into the integer parameter "Value" of the main object's animator: N for a
// collider named "LogoN" (1 to 50), 0 for any other name.
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/render/collider.h"

namespace app {

class ClickAsset : public engine::Component {
 public:
  engine::Ref<engine::Animator> animator;  // the animator of `mainAsset`
  engine::Ref<engine::GameObject> mainAsset;
  // The tappable colliders, tested in list order; an entry may be unset or destroyed.
  std::vector<engine::Ref<engine::Collider>> colliders;
  bool activate = false;
  std::string mainAssetName;

  // Finds the shown object named `mainAssetName` and its animator (none when it has none). When
  // no shown object has that name it fails: a retried failure of the model settings.
  void SetupBAsset();
  // Waits 0.5 s, then sets the integer parameter `name` of `animator` to `value` (nothing when
  // the animator is gone by then).
  engine::Routine Timer(std::string name, int value);

 protected:
  void update() override;

 private:
  bool findMainAsset();
  void repairColliders();
  void press();
  bool reportedMissing_ = false;
};

}  // namespace app
