/*
 * Shows what was recognised and swaps the object displayed on the cloud target. At creation the
 * scene's list becomes a lookup by target name; HandleSearchResult then fills the label, finds the
 * object for the result and moves it under CloudTarget. The object it displaces goes back to the
 * parent remembered in contentManagerParent.
 */
#include "app/ar/cloud_content_manager.h"

#include "engine/core/log.h"
#include "engine/render/components_in_children.h"
#include "engine/render/layers.h"
#include "engine/render/renderer.h"

namespace app {

namespace {

// Moves `object` under `parent` at the parent's origin, unscaled, with every renderer under it
// on `layer` and enabled.
void placeUnder(engine::GameObject& object, engine::GameObject* parent, int layer) {
  object.setParent(parent);
  object.localPosition = {0, 0, 0};
  object.localScale = {1, 1, 1};
  for (auto* renderer : engine::componentsInChildren<engine::Renderer>(object, true)) {
    renderer->setLayer(layer);
    renderer->setEnabled(true);
  }
}

}  // namespace

void CloudContentManager::awake() {
  Actions::awake();
  // When two entries share a target name, the later one wins.
  for (const auto& entry : AugmentationObjects)
    Augmentations[entry.targetName] = entry.augmentation;
}

engine::GameObject* CloudContentManager::GetValuefromDictionary(
    const std::map<std::string, engine::Ref<engine::GameObject>>& dictionary,
    const std::string& key) {
  engine::Log::debug("GetValuefromDictionary");
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return nullptr;
  engine::GameObject* object = it->second.get();
  engine::Log::debug("Key: " + key + " Object: " + (object ? object->name() : std::string("null")));
  return object;
}

void CloudContentManager::HandleSearchResult(const ar::SearchResult& result) {
  engine::Log::info(result.targetName);
  // Clamped because the rating indexes starRatings, which holds six texts by default: a rating of
  // 7 shows the text at 5.
  const int rating = std::clamp(result.trackingRating, 0, 5);
  const bool hasMeta = result.metadata && !result.metadata->empty();
  cloudTargetInfo->setText("Name: " + result.targetName +
                           "\nRating: " + starRatings.at(static_cast<std::size_t>(rating)) +
                           "\nMetaData: " + (hasMeta ? *result.metadata : std::string("No")) +
                           "\nTarget Id: " + result.uniqueTargetId);
  engine::GameObject* augmentation = GetValuefromDictionary(Augmentations, result.targetName);
  if (!augmentation) return;
  // Already in place: going on would record CloudTarget as the object's home parent and lose the
  // real one.
  if (augmentation->parent() == CloudTarget.get()) return;
  // The old object has to go back before contentManagerParent is overwritten below; one that has
  // since been moved elsewhere is left alone.
  if (currentAugmentation && currentAugmentation->parent() == CloudTarget.get())
    placeUnder(*currentAugmentation, contentManagerParent.get(), engine::layerFromName("UI"));
  contentManagerParent = augmentation->parent();
  currentAugmentation = augmentation;
  placeUnder(*augmentation, CloudTarget.get(), engine::layerFromName("Default"));
}

}  // namespace app
