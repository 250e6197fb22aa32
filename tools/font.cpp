/*
 * Renders and measures text with stb_truetype. Drawing and measuring share one layout pass, which
 * walks the code points, moves a fractional pen and blends glyphs when it is given a canvas.
 * Because both take the same path, a measured width matches the drawn one, and fitting and
 * centring rely on that.
 */
#include "tools/font.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/utf8.h"

namespace fairtools {

Font::Font(const std::filesystem::path& ttf_file) {
  std::ifstream in(ttf_file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open font " + ttf_file.string());
  // info_ keeps pointing into this buffer, so data_ must not change after stbtt_InitFont; a copied
  // Font would point into the other object's bytes.
  data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (data_.empty() || stbtt_GetFontOffsetForIndex(data_.data(), 0) < 0 ||
      !stbtt_InitFont(&info_, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0)))
    throw std::runtime_error("not a TrueType font: " + ttf_file.string());
}

int Font::draw(Canvas& canvas, double x, double y, std::string_view utf8, double px,
               Rgb colour) const {
  return static_cast<int>(std::lround(layout(&canvas, x, y, utf8, px, colour)));
}

int Font::measure(std::string_view utf8, double px) const {
  return static_cast<int>(std::lround(layout(nullptr, 0, 0, utf8, px, {})));
}

int Font::ascent(double px) const {
  int a = 0, d = 0, gap = 0;
  stbtt_GetFontVMetrics(&info_, &a, &d, &gap);
  return static_cast<int>(
      std::lround(a * stbtt_ScaleForPixelHeight(&info_, static_cast<float>(px))));
}

int Font::descent(double px) const {
  int a = 0, d = 0, gap = 0;
  stbtt_GetFontVMetrics(&info_, &a, &d, &gap);
  // stb_truetype reports the descent as a negative number, hence the sign change.
  return static_cast<int>(
      std::lround(-d * stbtt_ScaleForPixelHeight(&info_, static_cast<float>(px))));
}

// Shrinks in steps of 5 percent, for example 100, 95, 90.25. At 6 or below it stops, and the text
// may then still be wider than max_width.
double Font::fit(std::string_view utf8, double px, int max_width) const {
  while (px > 6 && measure(utf8, px) > max_width) px *= 0.95;
  return px;
}

void Font::draw_centred(Canvas& canvas, double cx, double y, std::string_view utf8, double px,
                        Rgb colour) const {
  draw(canvas, cx - measure(utf8, px) / 2.0, y, utf8, px, colour);
}

double Font::layout(Canvas* canvas, double x, double y, std::string_view utf8, double px,
                    Rgb colour) const {
  const std::u32string text = decode_utf8(utf8);
  const float scale = stbtt_ScaleForPixelHeight(&info_, static_cast<float>(px));
  double pen = x;
  std::vector<unsigned char> glyph;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int cp = static_cast<int>(text[i]);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info_, cp, &advance, &bearing);
    if (canvas) {
      const double floor_x = std::floor(pen);
      // The fraction of the pen goes into the rasteriser and the whole part into the position: a
      // pen at 10.3 gives pixel 10 and shift 0.3.
      const auto shift = static_cast<float>(pen - floor_x);
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetCodepointBitmapBoxSubpixel(&info_, cp, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
      const int w = x1 - x0, h = y1 - y0;
      // A space has an empty box: nothing is blended, but the pen still advances below.
      if (w > 0 && h > 0) {
        glyph.assign(static_cast<std::size_t>(w) * h, 0);
        stbtt_MakeCodepointBitmapSubpixel(&info_, glyph.data(), w, h, w, scale, scale, shift, 0,
                                          cp);
        const int base_x = static_cast<int>(floor_x) + x0;
        const int base_y = static_cast<int>(std::lround(y)) + y0;
        for (int gy = 0; gy < h; ++gy)
          for (int gx = 0; gx < w; ++gx)
            canvas->blend(base_x + gx, base_y + gy, colour,
                          glyph[static_cast<std::size_t>(gy) * w + gx]);
      }
    }
    pen += advance * scale;
    if (i + 1 < text.size())
      pen += scale * stbtt_GetCodepointKernAdvance(&info_, cp, static_cast<int>(text[i + 1]));
  }
  return pen - x;
}

}  // namespace fairtools
