#pragma once
// The demo fair's 3D content: the bundles of the kind-10 exhibitor, the pages its stand's links
// open, and a second 3D target (its own logo, the bottle's bundle). Packed and checked by the
// bundle library, so a bundle the app would fail on stops the generator.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/font_set.h"
#include "tools/logo_painter.h"

namespace fairtools {

// Writes one file of the content folder (a path relative to it).
using ContentOut = std::function<void(const std::string& rel, const std::vector<std::uint8_t>&)>;

// The stand's bundle at `bundle` (e.g. "bundles/bodegas.bundle") and the two pages its signs
// open ("pages/KEY_vinos.html", "pages/KEY_tienda.html"), linked under `files_base`
// ("http://127.0.0.1:8080/files/").
void write_stand_bundle(const FontSet& fonts, const std::string& files_base, const std::string& key,
                        const std::string& exhibitor, const std::string& bundle,
                        const ContentOut& out);

struct BottleTarget {
  std::string name;    // the recognition target's name
  int target_id = 0;   // the record's "TargetId"
  std::string logo;    // its logo picture
  std::string bundle;  // its "asset_android"
};

// The second 3D target of exhibitor `key`: writes its logo and the bottle's bundle.
BottleTarget write_bottle_target(const FontSet& fonts, const LogoPainter& logos,
                                 const std::string& key, const ContentOut& out);

}  // namespace fairtools
