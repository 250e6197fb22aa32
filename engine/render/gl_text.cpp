/*
 * Turns label strings into RGBA textures: render() clamps the request and looks in a picture
 * cache, font() opens and keeps one handle per size and weight, and rasterize() draws with SDL_ttf
 * and copies the rows into a Texture. A failure is a nullptr that is cached like a picture, so the
 * same request is not tried again until the cache is cleared. The maps have no lock, so calls on
 * one object must not overlap.
 */
#include "engine/render/gl_text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/core/log.h"

namespace engine {

namespace {

constexpr const char* kFontFolders[] = {"/usr/share/fonts/truetype/dejavu",
                                        "/usr/local/share/fonts/truetype/dejavu"};

// Length of the longest prefix of `text` of at most `limit` bytes that ends between characters.
std::size_t utf8Prefix(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[n] is the first byte dropped; while it is a continuation byte the cut would split a
  // character, so it moves back. For "aé" (61 C3 A9) with limit 2, text[2] is A9, n becomes 1 and
  // "a" stays.
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// The code points of `text` the font has no glyph for (decoding stops at a broken sequence).
std::string missingGlyphs(TTF_Font* font, const std::string& text) {
  std::string missing;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length: 0xE2 >> 4 is 14, so 3 bytes. A stray
    // continuation byte gives 0, which would never advance i, hence the break.
    const int length = c < 0x80         ? 1
                       : (c >> 5) == 6  ? 2
                       : (c >> 4) == 14 ? 3
                       : (c >> 3) == 30 ? 4
                                        : 0;
    if (length == 0 || i + length > text.size()) break;
    // The mask keeps the lead byte's payload bits, and each further byte adds six: E2 82 AC goes
    // 0x2, 0x82, 0x20AC.
    Uint32 cp = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Control characters such as newlines need no glyph. The length is tested before appending, so
    // the last entry may run past 64.
    if (cp >= 0x20 && !TTF_GlyphIsProvided32(font, cp) && missing.size() < 64) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, missing.empty() ? "U+%04X" : " U+%04X", cp);
      missing += buffer;
    }
    i += length;
  }
  return missing;
}

}  // namespace

TextRasterizer::TextRasterizer(int maxSide) : maxSide_(std::max(maxSide, 1)) {}

TextRasterizer::~TextRasterizer() {
  // Fonts have to be closed while SDL_ttf is still initialised; null entries stand for fonts that
  // failed to open.
  for (auto& [key, f] : fonts_)
    if (f) TTF_CloseFont(f);
  if (ttfReady_) TTF_Quit();
}

std::string TextRasterizer::fontPath(bool bold) {
  const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
  for (const char* folder : kFontFolders) {
    const auto path = std::filesystem::path(folder) / file;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path.string();
  }
  return "";
}

TTF_Font* TextRasterizer::font(int pixelSize, bool bold) {
  const auto key = std::make_pair(pixelSize, bold);
  // A stored null counts as found, so a failed open is not repeated for this size and weight.
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  if (!ttfReady_) {
    if (TTF_Init() != 0) {
      if (!fontMissingLogged_) Log::error(std::string("No text rendering: ") + TTF_GetError());
      fontMissingLogged_ = true;
      return nullptr;
    }
    ttfReady_ = true;
  }
  TTF_Font* f = nullptr;
  const std::string path = fontPath(bold);
  if (!path.empty()) f = TTF_OpenFont(path.c_str(), pixelSize);
  if (!f && !fontMissingLogged_) {
    Log::error("No font for labels: DejaVu Sans not found (install fonts-dejavu-core)");
    fontMissingLogged_ = true;
  }
  fonts_[key] = f;
  return f;
}

std::shared_ptr<Texture> TextRasterizer::render(const std::string& text, int pixelSize,
                                                int wrapWidth, Align align, bool bold) {
  if (text.empty()) return nullptr;
  // Clamping comes before the key is built, so sizes 0 and 1 share one entry. A wrap width of 0
  // would make SDL_ttf break only at newlines, and a negative one would turn huge in the Uint32
  // cast.
  pixelSize = std::clamp(pixelSize, 1, 1000);
  wrapWidth = std::clamp(wrapWidth, 1, maxSide_);
  Key key{text, pixelSize, wrapWidth, align, bold};
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  // Clearing drops only the cache's references; pictures still held by callers live on.
  if (cache_.size() >= kMaxCached) cache_.clear();
  auto picture = rasterize(text, pixelSize, wrapWidth, align, bold);
  cache_.emplace(std::move(key), picture);
  return picture;
}

std::shared_ptr<Texture> TextRasterizer::rasterize(const std::string& original, int pixelSize,
                                                   int wrapWidth, Align align, bool bold) {
  TTF_Font* f = font(pixelSize, bold);
  if (!f) return nullptr;
  std::string text = original;
  if (const std::size_t keep = utf8Prefix(text, kMaxBytes); keep < text.size()) {
    Log::warning("Label text of " + std::to_string(text.size()) + " bytes cut to its first " +
                 std::to_string(keep) + " bytes");
    text.resize(keep);
  }
  if (const std::string missing = missingGlyphs(f, text); !missing.empty())
    Log::warning("The font has no glyph for " + missing + "; drawn as boxes");
  // Alignment is state of the font handle, which labels of one size and weight share, so it is set
  // before every drawing.
  TTF_SetFontWrappedAlign(f, align == Align::Left    ? TTF_WRAPPED_ALIGN_LEFT
                             : align == Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                     : TTF_WRAPPED_ALIGN_CENTER);
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(wrapWidth));
  if (!surface) {
    Log::warning(std::string("Label text not drawn: ") + TTF_GetError());
    return nullptr;
  }
  // On a little-endian machine this format lies in memory as R, G, B, A bytes.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(surface);
  if (!rgba) {
    Log::warning(std::string("Label text not drawn: ") + SDL_GetError());
    return nullptr;
  }
  int w = rgba->w, h = rgba->h;
  if (w > maxSide_ || h > maxSide_) {
    Log::warning("Label picture of " + std::to_string(w) + "x" + std::to_string(h) +
                 " pixels cut to the limit of " + std::to_string(maxSide_));
    w = std::min(w, maxSide_);
    h = std::min(h, maxSide_);
  }
  std::shared_ptr<Texture> picture;
  try {
    picture = Texture::create(w, h);
  } catch (const std::length_error& e) {
    Log::warning(std::string("Label text not drawn: ") + e.what());
    SDL_FreeSurface(rgba);
    return nullptr;
  }
  SDL_LockSurface(rgba);
  auto& pixels = picture->pixels();
  // Copied row by row because the surface's pitch can exceed w * 4, through padding or the cut
  // above, while the texture's rows are packed.
  for (int y = 0; y < h; ++y)
    std::memcpy(
        &pixels[static_cast<std::size_t>(y) * w * 4],
        static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
        static_cast<std::size_t>(w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return picture;
}

}  // namespace engine
