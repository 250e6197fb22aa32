/*
 * While activate is set, a frame first makes sure of the main object and its animator, then
 * repairs the collider list, and only then handles a new press, so the press works on the repaired
 * list. Hits do not touch the animator directly: each starts a Timer that writes later.
 * SetupBAsset shares the lookup with update, but raises a failure where update waits.
 */
#include "app/content/click_asset.h"

#include "app/content/model_settings.h"
#include "app/content/press_ray.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace app {

// Both references are overwritten even when nothing is found, so no stale animator stays behind.
// An object without an animator still counts as found.
bool ClickAsset::findMainAsset() {
  engine::GameObject* found = mainAssetName.empty() ? nullptr : scene().find(mainAssetName);
  mainAsset = found;
  animator = found ? found->getComponent<engine::Animator>() : nullptr;
  return found != nullptr;
}

void ClickAsset::SetupBAsset() {
  if (!findMainAsset()) SettingsFailure::tapMainObjectNotFound(mainAssetName).raise();
}

void ClickAsset::update() {
  if (!activate) return;
  if (!animator) {
    // The search repeats every frame while the main object has no animator; while the object
    // is missing, the frame's handling ends here (said once, not every frame).
    if (!findMainAsset()) {
      if (!reportedMissing_)
        engine::Log::warning("ClickAsset: no shown object named '" + mainAssetName +
                             "'; taps wait for it");
      reportedMissing_ = true;
      return;
    }
    // Once the object is found the warning is armed again, so a later disappearance is reported
    // too.
    reportedMissing_ = false;
  }
  repairColliders();
  if (engine().touchInput().pointerWentDown()) press();
}

// One gap replaces the whole list with an entry per direct child, in child order. An empty list
// has no gap and stays empty, and without a main object or children the list is left alone.
void ClickAsset::repairColliders() {
  engine::GameObject* main = mainAsset.get();
  if (!main || main->childCount() == 0) return;
  bool missing = false;
  for (const auto& c : colliders) missing = missing || !c;
  if (!missing) return;
  colliders.clear();
  for (const auto& child : main->children())
    colliders.emplace_back(child->getComponent<engine::Collider>());
}

void ClickAsset::press() {
  engine::Log::debug("Click");
  const engine::Ray ray = pressRay(*this);
  for (const auto& entry : colliders) {
    // A missing entry ends the press here: the entries before it have started their timers.
    engine::Collider& collider = entry.require();
    if (!hits(collider, ray)) continue;
    const std::string& name = collider.gameObject().name();
    const std::optional<int> n = ModelParts::logoNumber(name, ModelParts::kLastTapLogo);
    // "Logo7" sends 7; "Logo51" is past the last tap number and sends 0, as an unnumbered name
    // does.
    if (n) {
      if (*n <= ModelParts::kLastLinkLogo) engine::Log::debug(name);
      startRoutine(Timer(std::string(ModelParts::kAnimatorParameter), *n), "ClickAsset.Timer");
    } else {
      engine::Log::debug("Nothing");
      startRoutine(Timer(std::string(ModelParts::kAnimatorParameter), 0), "ClickAsset.Timer");
    }
  }
}

engine::Routine ClickAsset::Timer(std::string name, int value) {
  co_await engine::waitSeconds(0.5);
  // Looked up after the wait, since the animator may have gone during it.
  if (engine::Animator* a = animator.get()) a->setInteger(name, value);
}

}  // namespace app
