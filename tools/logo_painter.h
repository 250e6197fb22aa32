#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/canvas.h"
#include "tools/font_set.h"

namespace fairtools {

// How an exhibitor's logo looks: colours, where the name goes, which face writes it.
struct LogoStyle {
  enum class Layout { kTopBand, kCentreBox, kBottomBand, kLeftColumn, kEmblem };
  Layout layout = Layout::kTopBand;
  Rgb background_top, background_bottom;
  std::vector<Rgb> palette;  // shape colours; black and white are added for contrast
  Rgb panel, ink;            // name panel and its text
  enum class Face { kSans, kSerif, kMono } face = Face::kSans;
};

// Paints logo pictures for recognition by feature matching: a dense, non-repeating field of
// hard-edged shapes (many corners at many scales) under the exhibitor's name in large letters.
// The same seed gives the same picture.
class LogoPainter {
 public:
  explicit LogoPainter(const FontSet& fonts) : fonts_(fonts) {}

  Canvas paint(const std::string& name, const std::string& tagline, const LogoStyle& style,
               std::uint64_t seed, int width = 640, int height = 480) const;

 private:
  const FontSet& fonts_;
};

}  // namespace fairtools
