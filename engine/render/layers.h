#pragma once
// Names of object layers (GameObject::layer): 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast",
// 4 "Water", 5 "UI"; other numbers up to 31 have no name.
#include <string>
#include <string_view>

namespace engine {

inline constexpr int kDefaultLayer = 0;
inline constexpr int kUiLayer = 5;

// The layer's number, or -1 for a name that is not a layer.
int layerFromName(std::string_view name);
// The layer's name, or "" for a number without one.
std::string layerName(int layer);

}  // namespace engine
