/*
 * Builds a logo from back to front: a gradient, then random shapes from large to small, then a
 * panel with the name and the tagline. shape() takes each position, kind and colour from one Rng
 * seeded by the caller, while panels and text draw nothing from it, so another layout leaves the
 * texture as it was. An extra draw in shape() shifts the draws after it and so changes the rest of
 * the texture. The name is fitted to its box first by width, then by height.
 */
#include "tools/logo_painter.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

#include "tools/rng.h"

namespace fairtools {

namespace {

struct Box {
  int x, y, w, h;
};

// Draws from two more values than the palette has: with 3 colours, 0 to 2 are palette entries, 3
// is black and 4 is white. An empty palette still works, as black and white are left.
Rgb pick(Rng& rng, const std::vector<Rgb>& palette) {
  const int n = static_cast<int>(palette.size());
  const int i = rng.range(0, n + 1);
  if (i == n) return {0, 0, 0};
  if (i == n + 1) return {255, 255, 255};
  return palette[static_cast<std::size_t>(i)];
}

std::vector<Point> irregular_polygon(Rng& rng, double cx, double cy, double radius, int corners) {
  std::vector<Point> pts;
  const double start = rng.real(0, 2 * std::numbers::pi);
  for (int i = 0; i < corners; ++i) {
    // A corner moves by at most 0.3 of a step, so neighbours stay at least 0.4 of a step apart and
    // the outline cannot cross itself. With 5 corners the step is 72 degrees and the gaps are
    // about 29 to 115 degrees.
    const double a = start + 2 * std::numbers::pi * (i + rng.real(-0.3, 0.3)) / corners;
    const double r = radius * rng.real(0.45, 1.0);
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

std::vector<Point> star(double cx, double cy, double outer, double inner, int points, double turn) {
  std::vector<Point> pts;
  for (int i = 0; i < 2 * points; ++i) {
    // Tips and notches alternate at half steps: 7 points give 14 corners about 25.7 degrees apart,
    // the first one a tip at the angle `turn`.
    const double a = turn + std::numbers::pi * i / points;
    const double r = i % 2 ? inner : outer;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

std::vector<Point> rotated_rect(double cx, double cy, double w, double h, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<Point> pts;
  for (auto [dx, dy] :
       {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
    pts.push_back({cx + dx * c - dy * s, cy + dx * s + dy * c});
  return pts;
}

// One random shape of about the given size.
void shape(Canvas& c, Rng& rng, const std::vector<Rgb>& palette, double size) {
  const double x = rng.real(-20, c.width() + 20), y = rng.real(-20, c.height() + 20);
  const Rgb colour = pick(rng, palette);
  switch (rng.range(0, 5)) {
    case 0:
      c.fill_polygon(irregular_polygon(rng, x, y, size, rng.range(3, 7)), colour);
      break;
    case 1:
      c.fill_polygon(rotated_rect(x, y, size * rng.real(0.6, 1.8), size * rng.real(0.3, 1.0),
                                  rng.real(0, std::numbers::pi)),
                     colour);
      break;
    case 2:
      c.fill_polygon(star(x, y, size, size * rng.real(0.3, 0.6), rng.range(4, 8),
                          rng.real(0, std::numbers::pi)),
                     colour);
      break;
    case 3: {
      const double r = size * rng.real(0.4, 0.9);
      c.ring(x, y, r, r * rng.real(0.35, 0.7), colour);
      c.fill_circle(x, y, r * 0.2, pick(rng, palette));
      break;
    }
    case 4: {
      Point a{x, y};
      for (int i = 0; i < rng.range(2, 4); ++i) {  // a zig-zag: every bend is a corner
        const Point b{a.x + rng.real(-size, size), a.y + rng.real(-size, size)};
        c.line(a, b, rng.real(3, 9), colour);
        a = b;
      }
      break;
    }
    default: {  // a small block of random cells, none like another
      // `size` plays no part here: the block is 15 to 66 pixels wide (3 cells of 5 up to 6 cells
      // of 11), with (x, y) as its top left corner and about half its cells filled.
      const int cell = rng.range(5, 11);
      const int n = rng.range(3, 6);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          if (rng.range(0, 1))
            c.fill_rect(static_cast<int>(x) + i * cell, static_cast<int>(y) + j * cell, cell, cell,
                        colour);
      break;
    }
  }
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The text on two lines, broken at the blank nearest to its middle.
std::vector<std::string> two_lines(const std::string& text) {
  // The strict comparison keeps the earlier of two equally near blanks: in "Olive Oil House" the
  // middle is 7 and the blanks at 5 and 9 are both 2 away, so the lines are "Olive" and "Oil
  // House".
  std::size_t best = std::string::npos;
  for (std::size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1))
    if (best == std::string::npos ||
        std::abs(static_cast<long>(i) - static_cast<long>(text.size() / 2)) <
            std::abs(static_cast<long>(best) - static_cast<long>(text.size() / 2)))
      best = i;
  if (best == std::string::npos) return {text};
  return {text.substr(0, best), text.substr(best + 1)};
}

}  // namespace

Canvas LogoPainter::paint(const std::string& name, const std::string& tagline,
                          const LogoStyle& style, std::uint64_t seed, int width, int height) const {
  Rng rng(seed);
  Canvas c(width, height, style.background_top);
  c.gradient(style.background_top, style.background_bottom);

  // Texture: large shapes first, then ever smaller ones over them.
  for (double size : {90.0, 60.0, 38.0, 22.0, 12.0}) {
    // The count grows as the shapes shrink, so the passes lay down similar areas up to the cap. At
    // 640 x 480 they get 6, 14, 35, 105 and 355 shapes, the last cut to 260.
    const int count = static_cast<int>(width * height / (size * size * 6.0));
    for (int i = 0; i < std::min(count, 260); ++i) shape(c, rng, style.palette, size);
  }

  const Font& face = style.face == LogoStyle::Face::kSerif  ? fonts_.serif_bold
                     : style.face == LogoStyle::Face::kMono ? fonts_.mono_bold
                                                            : fonts_.sans_bold;
  // The ink border lies 6 pixels outside the box, so a layout must leave room for it; the bottom
  // band is as wide as the picture, so its side borders fall outside.
  auto panel = [&](Box b) {
    c.fill_rect(b.x - 6, b.y - 6, b.w + 12, b.h + 12, style.ink);
    c.fill_rect(b.x, b.y, b.w, b.h, style.panel);
  };
  // Writes lines of text into a box, each as large as fits, vertically centred.
  auto lettering = [&](Box b, const std::vector<std::string>& lines, double px) {
    double size = px;
    for (const auto& l : lines) size = std::min(size, face.fit(l, px, b.w - 24));
    auto line_height = [&](double s) { return face.ascent(s) + face.descent(s) + 4.0; };
    // Lines that fit the width may be too tall together, so the size drops by 5% at a time until
    // 12 pixels are spare. It stops at about 8 pixels, even if they are still too tall.
    while (size > 8 && line_height(size) * static_cast<double>(lines.size()) > b.h - 12)
      size *= 0.95;
    const double line_h = line_height(size);
    // y is a baseline, not a line's top: half the spare height, then the first line's ascent.
    double y = b.y + (b.h - line_h * static_cast<double>(lines.size())) / 2 + face.ascent(size);
    for (const auto& l : lines) {
      face.draw_centred(c, b.x + b.w / 2.0, y, l, size, style.ink);
      y += line_h;
    }
  };
  auto small = [&](double cx, double y, const std::string& text, Rgb ink) {
    fonts_.sans.draw_centred(c, cx, y, text, fonts_.sans.fit(text, 26, width - 60), ink);
  };

  const std::vector<std::string> name_words = words(name);
  switch (style.layout) {
    case LogoStyle::Layout::kTopBand: {
      const Box b{24, 24, width - 48, 130};
      panel(b);
      lettering(b, {name}, 96);
      break;
    }
    case LogoStyle::Layout::kCentreBox: {
      const Box b{width / 10, height * 3 / 10, width * 4 / 5, height * 2 / 5};
      panel(b);
      lettering({b.x, b.y, b.w, b.h - 30}, two_lines(name), 80);
      small(b.x + b.w / 2.0, b.y + b.h - 14, tagline, style.ink);
      break;
    }
    case LogoStyle::Layout::kBottomBand: {
      const Box b{0, height - 190, width, 170};
      panel(b);
      lettering(b, two_lines(name), 78);
      break;
    }
    case LogoStyle::Layout::kLeftColumn: {
      const Box b{20, 20, width * 11 / 20, height - 40};
      panel(b);
      lettering({b.x, b.y, b.w, b.h - 40}, name_words, 90);
      small(b.x + b.w / 2.0, b.y + b.h - 20, tagline, style.ink);
      break;
    }
    case LogoStyle::Layout::kEmblem: {
      // At a height of 480 the radius is 96: the badge ends at y = 230, the panel with its border
      // runs from 256 to 408 and the tagline's bar starts at 420. That last gap shrinks in lower
      // pictures.
      const double r = height * 0.2;
      c.fill_circle(width / 2.0, r + 30, r + 8, style.ink);
      c.fill_circle(width / 2.0, r + 30, r, style.panel);
      c.fill_polygon(star(width / 2.0, r + 30, r * 0.85, r * 0.38, 7, 0.3), style.ink);
      const Box b{30, static_cast<int>(2 * r + 70), width - 60, 140};
      panel(b);
      lettering(b, {name}, 90);
      break;
    }
  }
  // These two layouts carry the tagline inside their panel; the others get a bar, placed at the
  // end of the picture away from a bottom band.
  if (style.layout != LogoStyle::Layout::kCentreBox &&
      style.layout != LogoStyle::Layout::kLeftColumn) {
    const int w = fonts_.sans.measure(tagline, 24) + 24;
    const int y = style.layout == LogoStyle::Layout::kBottomBand ? 24 : height - 60;
    c.fill_rect((width - w) / 2, y, w, 36, style.panel);
    fonts_.sans.draw_centred(c, width / 2.0, y + 27, tagline, 24, style.ink);
  }
  return c;
}

}  // namespace fairtools
