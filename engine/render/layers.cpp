/*
 * Searches one small table in both directions. Names must match exactly, case included: "UI" gives
 * 5, "ui" gives -1, and number 3 gives an empty string.
 */
#include "engine/render/layers.h"

#include <array>
#include <utility>

namespace engine {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 5> kNames{{
    {0, "Default"},
    {1, "TransparentFX"},
    {2, "Ignore Raycast"},
    {4, "Water"},
    {5, "UI"},
}};

}  // namespace

int layerFromName(std::string_view name) {
  for (const auto& [layer, n] : kNames)
    if (n == name) return layer;
  return -1;
}

std::string layerName(int layer) {
  for (const auto& [l, n] : kNames)
    if (l == layer) return std::string(n);
  return "";
}

}  // namespace engine
