#pragma once
// The link behaviour of a 3D model: in every frame with exactly one touch on the screen (or the
// primary pointer held) a ray from the main camera through the pointer is tested against each
// listed collider; a hit on "LogoN" (1 to 20) opens entry N of `links` in the system browser
// 0.1 s later and disables that collider for the rest of the frame. Only http and https
// addresses open (the device services refuse others).
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/render/collider.h"

namespace app {

class AssetsOpenLinks : public engine::Component {
 public:
  engine::Ref<engine::GameObject> mainAsset;  // found by name; the links do not use it
  std::vector<engine::Ref<engine::Collider>> colliders;
  std::vector<std::string> links;  // entry N belongs to the collider "LogoN"
  bool activate = false;
  std::string mainAssetName;

  // Sets `mainAsset` to the shown object named `mainAssetName`, or none; never fails.
  void SetupBAsset();
  // Waits 0.1 s, then opens `url` in the system browser.
  engine::Routine Timer(std::string url);

 protected:
  void update() override;
};

}  // namespace app
