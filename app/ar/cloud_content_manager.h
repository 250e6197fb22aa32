#pragma once
// The scan screen controller of the AR scene: the controller plus a target information label and
// a table of per-target augmentation objects moved onto the cloud target when their target is
// recognised.
#include <map>
#include <string>
#include <vector>

#include "app/ar/actions.h"
#include "ar/search_result.h"

namespace app {

struct AugmentationObject {
  std::string targetName;
  engine::Ref<engine::GameObject> augmentation;
};

class CloudContentManager : public Actions {
 public:
  engine::Ref<engine::GameObject> CloudTarget;          // set in the scene
  engine::Ref<engine::Label> cloudTargetInfo;           // set in the scene
  std::vector<AugmentationObject> AugmentationObjects;  // set in the scene, may be empty
  std::vector<std::string> starRatings = {"☆☆☆☆☆", "★☆☆☆☆", "★★☆☆☆", "★★★☆☆", "★★★★☆", "★★★★★"};
  std::map<std::string, engine::Ref<engine::GameObject>> Augmentations;  // built at creation
  engine::Ref<engine::GameObject> contentManagerParent;
  engine::Ref<engine::GameObject> currentAugmentation;

  void HandleSearchResult(const ar::SearchResult& result);
  engine::GameObject* GetValuefromDictionary(
      const std::map<std::string, engine::Ref<engine::GameObject>>& dictionary,
      const std::string& key);

 protected:
  void awake() override;
};

}  // namespace app
