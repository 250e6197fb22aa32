#pragma once
// The bundle file: a zip archive whose entry names are the asset names. A model bundle holds
//   assets/NAME.prefab.glb   the model (binary glTF)
//   assets/NAME.json         its model settings (JSON text)
// in that order, the model stored and the settings deflated. Written with libzip; the same entries
// give the same bytes (fixed entry times, fixed compression), so generated bundles can be
// compared byte for byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fairtools {

struct BundleEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
  // Deflated when true, stored as is when false. Models are stored: the engine reads a stored
  // entry in place, and a model's textures are compressed already.
  bool deflate = true;
};

struct BundleNames {
  static constexpr std::string_view kFolder = "assets/";
  // A bundle name is 1 to 64 of A-Z a-z 0-9 "_" "-": no "." (the second dot piece of an asset
  // name says what the asset is) and no "/".
  static bool valid(std::string_view name);
  static std::string model(std::string_view name) {
    return std::string(kFolder) + std::string(name) + ".prefab.glb";
  }
  static std::string settings(std::string_view name) {
    return std::string(kFolder) + std::string(name) + ".json";
  }
};

// The zip bytes of `entries`, in order. Throws std::runtime_error with libzip's message.
std::vector<std::uint8_t> zip_entries(const std::vector<BundleEntry>& entries);

}  // namespace fairtools
