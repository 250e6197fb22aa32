#pragma once
// Which assets of a bundle the model loading picks, by their names as the bundle lists them.
//
// A name is split at every "."; its second piece (the text between the first and the second ".",
// or after the only ".") decides: "prefab" makes it a model asset, "json" a settings asset.
// Pieces compare exactly. The split runs over the whole name, folders included, so a "." in a
// folder part ("assets/v1.2/stand.prefab.glb") makes the second piece a piece of the path and the
// name no model asset: bundles keep dots out of their folder names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct AssetNames {
  static constexpr std::string_view kModelPiece = "prefab";
  static constexpr std::string_view kSettingsPiece = "json";

  // The second dot-separated piece; none when the name has no ".".
  static std::optional<std::string_view> secondPiece(std::string_view name);
  static bool isModelAsset(std::string_view name);
  static bool isSettingsAsset(std::string_view name);

  // The model and settings assets of a bundle whose assets are listed in `names` (in the order
  // the bundle lists them): of several matches the one listed last wins. None when no name
  // matches; the caller decides what that leaves (the loader keeps the previous model name and
  // an empty settings name).
  struct Picked {
    std::optional<std::string> model;
    std::optional<std::string> settings;
  };
  static Picked pick(const std::vector<std::string>& names);
};

}  // namespace app
