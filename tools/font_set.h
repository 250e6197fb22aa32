#pragma once
#include <filesystem>

#include "tools/font.h"

namespace fairtools {

// The DejaVu faces the demo pictures are drawn with (Debian package fonts-dejavu-core).
struct FontSet {
  explicit FontSet(const std::filesystem::path& dir)
      : sans(dir / "DejaVuSans.ttf"),
        sans_bold(dir / "DejaVuSans-Bold.ttf"),
        serif_bold(dir / "DejaVuSerif-Bold.ttf"),
        mono_bold(dir / "DejaVuSansMono-Bold.ttf") {}

  static constexpr const char* kDefaultDir = "/usr/share/fonts/truetype/dejavu";

  Font sans;
  Font sans_bold;
  Font serif_bold;
  Font mono_bold;
};

}  // namespace fairtools
