#pragma once
// One entry of the bundle cache: the bundle downloaded from `url` under `version`, or none when
// the downloaded data formed no bundle, or after the entry was unloaded.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/asset_bundle.h"

namespace app {

class AssetBundleRef {
 public:
  std::shared_ptr<engine::AssetBundle> assetBundle;
  std::int32_t version = 0;
  std::string url;

  // The bundle is attached after construction.
  AssetBundleRef(std::string strUrlIn, std::int32_t intVersionIn)
      : version(intVersionIn), url(std::move(strUrlIn)) {}
};

}  // namespace app
