/*
 * Classifies bundle asset names by the text after their first dot; pick overwrites earlier matches
 * as it walks the list.
 */
#include "app/content/asset_names.h"

namespace app {

std::optional<std::string_view> AssetNames::secondPiece(std::string_view name) {
  const std::size_t first = name.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = name.find('.', first + 1);
  // In "stand.prefab.glb" the dots sit at 5 and 12, so 12 - 5 - 1 = 6 characters are taken. The
  // result points into the caller's text.
  return name.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

bool AssetNames::isModelAsset(std::string_view name) {
  return secondPiece(name) == kModelPiece;
}

bool AssetNames::isSettingsAsset(std::string_view name) {
  return secondPiece(name) == kSettingsPiece;
}

AssetNames::Picked AssetNames::pick(const std::vector<std::string>& names) {
  Picked picked;
  for (const std::string& name : names) {
    if (isModelAsset(name)) picked.model = name;
    if (isSettingsAsset(name)) picked.settings = name;
  }
  return picked;
}

}  // namespace app
