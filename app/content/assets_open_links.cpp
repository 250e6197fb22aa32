/*
 * While activate is set, a frame with a press casts one ray and walks the colliders in list order,
 * starting a Timer for a hit that has a non-empty link. Switching the collider off after a hit,
 * and on again at the next walk, limits it to one opening per frame.
 */
#include "app/content/assets_open_links.h"

#include "app/content/model_settings.h"
#include "app/content/press_ray.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/runtime/runtime.h"

namespace app {

void AssetsOpenLinks::SetupBAsset() {
  mainAsset = mainAssetName.empty() ? nullptr : scene().find(mainAssetName);
}

void AssetsOpenLinks::update() {
  if (!activate) return;
  const engine::TouchInput& input = engine().touchInput();
  if (input.touchCount() != 1 && !input.pointerHeld()) return;
  engine::Log::debug("Click");
  const engine::Ray ray = pressRay(*this);
  for (const auto& entry : colliders) {
    // A listed object without a collider ends the frame's link handling here.
    engine::Collider& collider = entry.require();
    // Undoes the switching off from an earlier frame; without it a collider could open its link
    // just once.
    collider.setEnabled(true);
    const std::string& name = collider.gameObject().name();
    // An empty link list tests nothing. After an opening the disabled collider makes the remaining
    // passes miss, so three links do not open one page three times.
    for (std::size_t repeat = 0; repeat < links.size(); ++repeat) {
      if (!hits(collider, ray)) continue;
      const std::optional<int> n = ModelParts::logoNumber(name, ModelParts::kLastLinkLogo);
      if (!n) {
        engine::Log::debug("Nothing");
        continue;
      }
      // Numbers start at 1: with 3 links "Logo3" reads index 2, while "Logo4" ends the walk.
      if (static_cast<std::size_t>(*n) > links.size()) {
        // No link for this collider: the frame's link handling ends at it.
        engine::Log::warning("AssetsOpenLinks: " + name + " has no link (there are " +
                             std::to_string(links.size()) + ")");
        return;
      }
      const std::string& link = links[static_cast<std::size_t>(*n) - 1];
      if (link.empty()) {
        engine::Log::debug("Open: " + name + " has an empty link");
        continue;
      }
      engine::Log::debug("Open: " + link);
      startRoutine(Timer(link), "AssetsOpenLinks.Timer");
      collider.setEnabled(false);
    }
  }
}

// The address is taken by value because links may change before the routine resumes.
engine::Routine AssetsOpenLinks::Timer(std::string url) {
  co_await engine::waitSeconds(0.1);
  engine::Runtime::of(*this).device().openUrl(url);
}

}  // namespace app
