#pragma once
// Label text as pictures: SDL2_ttf (FreeType) renders UTF-8 text in DejaVu Sans, wrapped to a
// width, white on transparent, so one picture serves every colour (the renderer tints it).
//
// Limits, each with one log line instead of a failure: a text longer than kMaxBytes is cut at a
// character boundary; a picture taller or wider than `maxSide` is cut to it (the first lines
// stay); characters the font has no glyph for are drawn as its missing-glyph box. Pictures are
// kept by text, size, width, alignment and weight until the cache reaches kMaxCached entries,
// then the cache starts over.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "engine/assets/texture.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

class TextRasterizer {
 public:
  static constexpr std::size_t kMaxBytes = 8192;
  static constexpr std::size_t kMaxCached = 512;
  enum class Align { Left, Center, Right };

  // Opens the font on first use; without the font file every text gives nullptr (logged once).
  explicit TextRasterizer(int maxSide = 16384);
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  // The text's picture at `pixelSize`, lines wrapped at `wrapWidth` pixels; nullptr for an empty
  // text or when no font can be had.
  std::shared_ptr<Texture> render(const std::string& text, int pixelSize, int wrapWidth,
                                  Align align, bool bold);

  // The font file in use ("" when none was found).
  static std::string fontPath(bool bold);

 private:
  TTF_Font* font(int pixelSize, bool bold);
  std::shared_ptr<Texture> rasterize(const std::string& text, int pixelSize, int wrapWidth,
                                     Align align, bool bold);

  int maxSide_;
  bool ttfReady_ = false;
  bool fontMissingLogged_ = false;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  using Key = std::tuple<std::string, int, int, Align, bool>;
  std::map<Key, std::shared_ptr<Texture>> cache_;
};

}  // namespace engine
