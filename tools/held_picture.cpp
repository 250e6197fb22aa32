/*
 * Paints a printed card held by a hand and turns it into a chain of ever smaller RGBA pictures.
 * Two canvases of equal size are drawn in step: one holds the colours, the other the coverage,
 * white where something was painted. Shapes go on from back to front, then both canvases merge
 * into the first level, and further levels are halved from it. Colours in the levels are
 * premultiplied by alpha.
 */
#include "tools/held_picture.h"

#include <algorithm>
#include <stdexcept>

namespace fairtools {

namespace {

constexpr Rgb kCard{250, 250, 246};
constexpr Rgb kSkin{222, 170, 138};
constexpr Rgb kSkinShade{190, 136, 108};
constexpr Rgb kNail{240, 206, 190};
constexpr Rgb kSleeve{38, 58, 104};
constexpr Rgb kOpaque{255, 255, 255};
// Halved levels on top of the full-size one, so a chain has at most four.
constexpr int kMaxExtraLevels = 3;

// Draws the same shapes into the colour picture and its coverage.
struct Painter {
  Canvas& colour;
  Canvas& cover;

  void capsule(Point a, Point b, double radius, Rgb c) {
    for (Canvas* canvas : {&colour, &cover}) {
      // The coverage canvas gets white whatever the shape's colour, so dark shapes are as opaque
      // as light ones.
      const Rgb ink = canvas == &colour ? c : kOpaque;
      canvas->line(a, b, 2 * radius, ink);
      canvas->fill_circle(a.x, a.y, radius, ink);
      canvas->fill_circle(b.x, b.y, radius, ink);
    }
  }
  void polygon(std::span<const Point> points, Rgb c) {
    colour.fill_polygon(points, c);
    cover.fill_polygon(points, kOpaque);
  }
};

RgbaLevel first_level(const Canvas& colour, const Canvas& cover) {
  RgbaLevel level{colour.width(), colour.height(), {}};
  level.pixels.resize(static_cast<std::size_t>(level.width) * level.height * 4);
  const auto& rgb = colour.pixels();
  const auto& mask = cover.pixels();
  for (std::size_t i = 0, n = static_cast<std::size_t>(level.width) * level.height; i < n; ++i) {
    // Coverage is drawn in greys, so its red channel alone serves as alpha.
    const int a = mask[i * 3];
    // Scales the colour by alpha, with 127 added for rounding: 200 at alpha 128 becomes 100.
    // Uncovered pixels become 0 in all four channels.
    for (int c = 0; c < 3; ++c)
      level.pixels[i * 4 + c] = static_cast<std::uint8_t>((rgb[i * 3 + c] * a + 127) / 255);
    level.pixels[i * 4 + 3] = static_cast<std::uint8_t>(a);
  }
  return level;
}

// Each pixel the mean of a 2×2 block of the level above (an odd last row or column is dropped).
RgbaLevel half_of(const RgbaLevel& above) {
  RgbaLevel level{above.width / 2, above.height / 2, {}};
  level.pixels.resize(static_cast<std::size_t>(level.width) * level.height * 4);
  for (int y = 0; y < level.height; ++y)
    for (int x = 0; x < level.width; ++x)
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int xx, int yy) {
          return above.pixels[(static_cast<std::size_t>(yy) * above.width + xx) * 4 + c];
        };
        // Premultiplied colours can be averaged directly, so transparent neighbours do not darken
        // the hand's edge once it is composited. The added 2 rounds to nearest: 10, 10, 11, 11
        // gives 11.
        level.pixels[(static_cast<std::size_t>(y) * level.width + x) * 4 + c] =
            static_cast<std::uint8_t>((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) +
                                       at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) /
                                      4);
      }
  return level;
}

}  // namespace

HeldPicture held_in_hand(const Canvas& print, int border) {
  if (border < 4) throw std::invalid_argument("held picture: the card's border is too thin");
  // The card is the print plus a border on each side: a 400 by 300 print with border 20 gives 440
  // by 340. The shapes below are placed in fractions of this size.
  const double w = print.width() + 2.0 * border, h = print.height() + 2.0 * border;
  // Below the card: the palm, the wrist and the arm in its sleeve.
  const int width = static_cast<int>(w), height = static_cast<int>(h * 1.85);
  Canvas colour(width, height, {0, 0, 0});
  Canvas cover(width, height, {0, 0, 0});
  Painter paint{colour, cover};

  // The palm and the fingers curled behind the card: only what is below its lower edge shows.
  const double grip = w * 0.42;
  const double bottom = height;
  // The palm begins 4 pixels above the card's lower edge; the card painted later hides that strip,
  // so no gap shows between them.
  const Point palm[] = {{grip - w * 0.15, h - 4},        {grip + w * 0.17, h - 4},
                        {grip + w * 0.19, h + h * 0.1},  {grip + w * 0.12, h + h * 0.26},
                        {grip - w * 0.09, h + h * 0.28}, {grip - w * 0.16, h + h * 0.12}};
  paint.polygon(palm, kSkin);
  const Point arm[] = {{grip - w * 0.09, h + h * 0.24},
                       {grip + w * 0.12, h + h * 0.22},
                       {grip + w * 0.2, bottom},
                       {grip - w * 0.13, bottom}};
  paint.polygon(arm, kSkin);
  const Point shade[] = {{grip + w * 0.07, h + h * 0.23},
                         {grip + w * 0.12, h + h * 0.22},
                         {grip + w * 0.2, bottom},
                         {grip + w * 0.12, bottom}};
  paint.polygon(shade, kSkinShade);
  const Point sleeve[] = {{grip - w * 0.12, h + h * 0.6},
                          {grip + w * 0.17, h + h * 0.58},
                          {grip + w * 0.25, bottom},
                          {grip - w * 0.17, bottom}};
  paint.polygon(sleeve, kSleeve);

  // The card with its print.
  colour.fill_rect(0, 0, width, static_cast<int>(h), kCard);
  // Pasting the print needs no matching coverage call, since this rectangle already makes the
  // whole card opaque.
  cover.fill_rect(0, 0, width, static_cast<int>(h), kOpaque);
  colour.paste(print, border, border);

  // The thumb in front, its tip on the card's lower border, clear of the print.
  const Point tip{grip - w * 0.05, h - border * 0.42};
  const Point base{grip + w * 0.02, h + h * 0.16};
  // The darker capsule goes first and is 3 pixels wider, which leaves a shaded outline around the
  // skin-coloured one.
  paint.capsule(base, tip, border * 0.52 + 3, kSkinShade);
  paint.capsule(base, tip, border * 0.52, kSkin);
  // Painted into the colours alone, as the thumb has already covered this spot.
  colour.fill_circle(tip.x - 1, tip.y + 2, border * 0.28, kNail);

  HeldPicture held;
  held.levels.push_back(first_level(colour, cover));
  // Halving goes on while the last level's shorter side is at least 32, so the smallest level may
  // fall below that: a shorter side of 100 gives 100, 50, 25 and stops.
  while (static_cast<int>(held.levels.size()) <= kMaxExtraLevels &&
         std::min(held.levels.back().width, held.levels.back().height) >= 32)
    held.levels.push_back(half_of(held.levels.back()));
  // The card's place is given in pixels of the full-size level, where it fills the top from the
  // left edge.
  held.card_x = 0;
  held.card_y = 0;
  held.card_width = w;
  held.card_height = h;
  return held;
}

}  // namespace fairtools
