#pragma once
// The demo fair's 3D models, built in code: each is a textured binary glTF with the author's
// declarations in node extras (colliders, the animator) and the model settings that go with it.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/font_set.h"

namespace fairtools {

struct DemoModel {
  std::string name;  // the asset name in the bundle: assets/NAME.prefab.glb, assets/NAME.json
  std::vector<std::uint8_t> glb;
  std::string settings;  // the model settings (JSON text)
  std::size_t triangles = 0;
};

// The wine cellar's stand, with all four behaviours: pinch to zoom, one finger turns it about
// its vertical axis, the boards "Logo1" to "Logo3" play their own animation when tapped (the
// animator parameter "Value" 1, 2, 3), and the signs "Logo4" and "Logo5" open `wines_page` and
// `shop_page` (entries 4 and 5 of the link list; entries 1 to 3 are empty, so a tap on a board
// opens nothing).
DemoModel stand_model(const FontSet& fonts, const std::string& wines_page,
                      const std::string& shop_page);

// A wine bottle that only turns (about its vertical and sideways axes) and zooms.
DemoModel bottle_model(const FontSet& fonts);

}  // namespace fairtools
