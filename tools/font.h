#pragma once
#include <stb_truetype.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "tools/canvas.h"

namespace fairtools {

// A TrueType font that draws UTF-8 text onto a Canvas with anti-aliased glyphs and kerning.
class Font {
 public:
  // Throws std::runtime_error when the file cannot be read or is not a font.
  explicit Font(const std::filesystem::path& ttf_file);
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Draws text with its baseline at y, starting at x; px is the pixel height of the font's full
  // ascent-to-descent box. Returns the advance width. Throws on malformed UTF-8.
  int draw(Canvas& canvas, double x, double y, std::string_view utf8, double px, Rgb colour) const;
  int measure(std::string_view utf8, double px) const;
  int ascent(double px) const;
  int descent(double px) const;  // positive: pixels below the baseline

  // Largest pixel height not above px at which the text fits into max_width.
  double fit(std::string_view utf8, double px, int max_width) const;

  // Draws text centred horizontally on cx.
  void draw_centred(Canvas& canvas, double cx, double y, std::string_view utf8, double px,
                    Rgb colour) const;

 private:
  double layout(Canvas* canvas, double x, double y, std::string_view utf8, double px,
                Rgb colour) const;

  std::vector<unsigned char> data_;
  stbtt_fontinfo info_{};
};

}  // namespace fairtools
