/*
 * Draws small scenes in fixed pixel coordinates, each on a canvas of its own size and from back to
 * front, so the order of the calls decides what covers what. product() and article() share
 * draw_item(), which scales a drawing of the goods and puts a label on it. One accent colour
 * supplies many of the tones through lighten() and darken(). Names, titles and headlines pass
 * through a font's fit() with a width limit. Only the dots in product() and poster() are random.
 */
#include "tools/picture_painter.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "tools/rng.h"

namespace fairtools {

namespace {

// `amount` is the percentage of the way to white, 0 to 100: a value of 100 with amount 60 becomes
// 100 + 155 * 60 / 100 = 193. Above 100 the result can pass 255 and wrap in the byte.
Rgb lighten(Rgb c, int amount) {
  auto up = [amount](int v) { return static_cast<std::uint8_t>(v + (255 - v) * amount / 100); };
  return {up(c.r), up(c.g), up(c.b)};
}

Rgb darken(Rgb c, int amount) {
  auto down = [amount](int v) { return static_cast<std::uint8_t>(v * (100 - amount) / 100); };
  return {down(c.r), down(c.g), down(c.b)};
}

}  // namespace

// Shapes are offsets from (cx, cy) at scale 1, multiplied by s. Later ones cover earlier ones, so
// the label comes last in each case.
void PicturePainter::draw_item(Canvas& c, Item item, double cx, double cy, double s, Rgb accent,
                               const std::string& label) const {
  const Rgb dark = darken(accent, 45), light = lighten(accent, 60), white{255, 255, 255};
  auto label_box = [&](double x, double y, double w, double h) {
    c.fill_rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h),
                white);
    c.frame_rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h),
                 2, dark);
    // The baseline sits 0.36 of the text size below the box's middle, which centres the letters by
    // eye: a box 50 high gives text of at most 25 and a baseline up to 9 lower.
    const double px = fonts_.sans_bold.fit(label, h * 0.5, static_cast<int>(w) - 10);
    fonts_.sans_bold.draw_centred(c, x + w / 2, y + h / 2 + px * 0.36, label, px, dark);
  };
  switch (item) {
    case Item::kBottle: {
      // The neck ends 2 units below the body's top edge, so no gap shows between them.
      c.fill_rect(static_cast<int>(cx - 14 * s), static_cast<int>(cy - 120 * s),
                  static_cast<int>(28 * s), static_cast<int>(50 * s), dark);
      const Point body[] = {{cx - 14 * s, cy - 72 * s},  {cx + 14 * s, cy - 72 * s},
                            {cx + 45 * s, cy - 30 * s},  {cx + 45 * s, cy + 110 * s},
                            {cx - 45 * s, cy + 110 * s}, {cx - 45 * s, cy - 30 * s}};
      c.fill_polygon(body, accent);
      c.fill_rect(static_cast<int>(cx + 22 * s), static_cast<int>(cy - 20 * s),
                  static_cast<int>(8 * s), static_cast<int>(120 * s), light);
      label_box(cx - 40 * s, cy + 10 * s, 80 * s, 50 * s);
      break;
    }
    case Item::kJar:
      c.fill_rect(static_cast<int>(cx - 55 * s), static_cast<int>(cy - 85 * s),
                  static_cast<int>(110 * s), static_cast<int>(28 * s), dark);
      c.fill_rect(static_cast<int>(cx - 65 * s), static_cast<int>(cy - 57 * s),
                  static_cast<int>(130 * s), static_cast<int>(150 * s), accent);
      label_box(cx - 58 * s, cy - 20 * s, 116 * s, 60 * s);
      break;
    case Item::kBox: {
      // Side and top reach 30 right and 25 up from the front's edges and share its corners; the
      // front is filled last and covers the seams.
      const Point side[] = {{cx + 60 * s, cy - 80 * s},
                            {cx + 90 * s, cy - 105 * s},
                            {cx + 90 * s, cy + 75 * s},
                            {cx + 60 * s, cy + 100 * s}};
      const Point top[] = {{cx - 60 * s, cy - 80 * s},
                           {cx - 30 * s, cy - 105 * s},
                           {cx + 90 * s, cy - 105 * s},
                           {cx + 60 * s, cy - 80 * s}};
      c.fill_polygon(side, dark);
      c.fill_polygon(top, light);
      c.fill_rect(static_cast<int>(cx - 60 * s), static_cast<int>(cy - 80 * s),
                  static_cast<int>(120 * s), static_cast<int>(180 * s), accent);
      label_box(cx - 52 * s, cy - 30 * s, 104 * s, 56 * s);
      break;
    }
    case Item::kLoaf:
      c.fill_circle(cx, cy, 90 * s, darken(accent, 10));
      // The slab is wider than the disc and reaches lower, so it hides the disc's lower part and
      // leaves a dome.
      c.fill_rect(static_cast<int>(cx - 100 * s), static_cast<int>(cy + 20 * s),
                  static_cast<int>(200 * s), static_cast<int>(80 * s), lighten(accent, 85));
      for (int i = -2; i <= 2; ++i)
        c.line({cx + i * 30 * s - 12 * s, cy - 50 * s}, {cx + i * 30 * s + 12 * s, cy - 10 * s},
               5 * s, lighten(accent, 50));
      label_box(cx - 70 * s, cy + 35 * s, 140 * s, 46 * s);
      break;
    case Item::kWheel:
      c.fill_circle(cx, cy, 95 * s, darken(accent, 20));
      c.fill_circle(cx, cy, 82 * s, accent);
      {
        // The wedge reaches past the disc's edge, so the cut goes through the rim; the label sits
        // left of centre to keep the wide end in view.
        const Point wedge[] = {{cx, cy}, {cx + 95 * s, cy - 30 * s}, {cx + 95 * s, cy + 30 * s}};
        c.fill_polygon(wedge, lighten(accent, 70));
      }
      label_box(cx - 65 * s, cy - 25 * s, 110 * s, 50 * s);
      break;
    case Item::kTin:
      c.fill_rect(static_cast<int>(cx - 95 * s), static_cast<int>(cy - 45 * s),
                  static_cast<int>(190 * s), static_cast<int>(90 * s), {190, 190, 200});
      c.fill_rect(static_cast<int>(cx - 90 * s), static_cast<int>(cy - 38 * s),
                  static_cast<int>(180 * s), static_cast<int>(76 * s), accent);
      c.ring(cx + 70 * s, cy, 14 * s, 9 * s, {230, 230, 235});
      label_box(cx - 75 * s, cy - 24 * s, 125 * s, 48 * s);
      break;
  }
}

Canvas PicturePainter::product(const std::string& name, Item item, Rgb accent,
                               std::uint64_t seed) const {
  Rng rng(seed);
  Canvas c(400, 300, {0, 0, 0});
  c.gradient(lighten(accent, 85), lighten(accent, 55));
  // Dots may reach below y = 230; the strip painted next covers that part.
  for (int i = 0; i < 14; ++i)  // soft dots in the backdrop
    c.fill_circle(rng.real(0, 400), rng.real(0, 240), rng.real(6, 30),
                  lighten(accent, rng.range(60, 90)));
  c.fill_rect(0, 230, 400, 70, darken(accent, 30));
  // Without a blank, find() returns npos and substr() takes the whole name as the label.
  draw_item(c, item, 200, 120, 0.8, accent, name.substr(0, name.find(' ')));
  const double px = fonts_.sans_bold.fit(name, 30, 380);
  fonts_.sans_bold.draw_centred(c, 200, 278, name, px, {255, 255, 255});
  return c;
}

Canvas PicturePainter::article(const std::string& name, const std::string& brand, Item item,
                               Rgb accent) const {
  Canvas c(480, 360, {0, 0, 0});
  c.gradient({250, 250, 246}, {214, 214, 206});
  c.fill_circle(240, 330, 150, {200, 200, 192});
  draw_item(c, item, 240, 175, 1.25, accent, brand);
  const double px = fonts_.sans_bold.fit(name, 30, 450);
  fonts_.sans_bold.draw_centred(c, 240, 40, name, px, darken(accent, 50));
  return c;
}

Canvas PicturePainter::poster(const std::string& headline, const std::string& line, Rgb accent,
                              std::uint64_t seed) const {
  Rng rng(seed);
  Canvas c(512, 384, accent);
  c.gradient(lighten(accent, 30), darken(accent, 40));
  // A ray starts every 40 degrees and is about 14 degrees wide. The farthest corner is about 325
  // pixels from (256, 200), so with a length of 400 no ray ends inside the picture.
  for (int i = 0; i < 9; ++i) {
    const double a = 2 * std::numbers::pi * i / 9;
    const Point ray[] = {{256, 200},
                         {256 + 400 * std::cos(a), 200 + 400 * std::sin(a)},
                         {256 + 400 * std::cos(a + 0.25), 200 + 400 * std::sin(a + 0.25)}};
    c.fill_polygon(ray, lighten(accent, 45));
  }
  for (int i = 0; i < 20; ++i)
    c.fill_circle(rng.real(0, 512), rng.real(0, 384), rng.real(3, 10), {255, 255, 255});
  c.fill_rect(26, 120, 460, 150, {255, 255, 255});
  c.frame_rect(26, 120, 460, 150, 5, darken(accent, 50));
  const double hp = fonts_.serif_bold.fit(headline, 56, 430);
  fonts_.serif_bold.draw_centred(c, 256, 195, headline, hp, darken(accent, 50));
  const double lp = fonts_.sans.fit(line, 26, 430);
  fonts_.sans.draw_centred(c, 256, 245, line, lp, {40, 40, 40});
  return c;
}

Canvas PicturePainter::stand(const std::string& exhibitor, const std::string& stand_code,
                             Rgb accent) const {
  Canvas c(800, 450, {0, 0, 0});
  c.gradient({225, 228, 235}, {170, 175, 185});
  const Point floor[] = {{0, 450}, {160, 300}, {640, 300}, {800, 450}};
  c.fill_polygon(floor, {120, 110, 100});
  for (int i = 0; i <= 8; ++i)  // floor boards converge towards the back wall
    c.line({i * 100.0, 450}, {160 + i * 60.0, 300}, 2, {95, 85, 78});
  c.fill_rect(160, 60, 480, 240, lighten(accent, 75));  // back wall
  // Each side wall shares an edge with the back wall, x = 160 or 640 from y = 60 to 300, and grows
  // taller towards the viewer.
  const Point left[] = {{60, 20}, {160, 60}, {160, 300}, {60, 390}};
  const Point right[] = {{740, 20}, {640, 60}, {640, 300}, {740, 390}};
  c.fill_polygon(left, lighten(accent, 40));
  c.fill_polygon(right, lighten(accent, 40));
  c.fill_rect(200, 80, 400, 80, accent);  // banner
  const double px = fonts_.sans_bold.fit(exhibitor, 48, 380);
  fonts_.sans_bold.draw_centred(c, 400, 120 + px * 0.36, exhibitor, px, {255, 255, 255});
  c.fill_rect(300, 250, 200, 110, darken(accent, 30));  // counter
  c.fill_rect(292, 240, 216, 14, darken(accent, 55));
  fonts_.sans_bold.draw_centred(c, 400, 320, "Stand " + stand_code, 30, {255, 255, 255});
  for (int i = 0; i < 3; ++i) c.fill_circle(260 + i * 140, 40, 14, {255, 240, 180});
  return c;
}

Canvas PicturePainter::video_frame(const std::string& title, int frame, int frames,
                                   Rgb accent) const {
  Canvas c(320, 240, {0, 0, 0});
  c.gradient(lighten(accent, 50), darken(accent, 50));
  // `frames` must not be 0. For frames 0 to frames - 1, t stays below 1, so the last frame does
  // not repeat the line's first position and a looped clip turns on evenly.
  const double t = static_cast<double>(frame) / frames;
  // The ball's arc peaks half way: at t = 0.5 it is at (160, 60), and the title bar, painted
  // later, covers its top 2 pixels.
  c.fill_circle(30 + 260 * t, 120 - 60 * std::sin(std::numbers::pi * t), 22, {255, 220, 90});
  const double a = 2 * std::numbers::pi * t;
  c.line({160, 150}, {160 + 60 * std::cos(a), 150 + 60 * std::sin(a)}, 6, {255, 255, 255});
  c.fill_rect(0, 0, 320, 40, darken(accent, 60));
  const double px = fonts_.sans_bold.fit(title, 24, 300);
  fonts_.sans_bold.draw_centred(c, 160, 29, title, px, {255, 255, 255});
  // The buffer has room for two numbers of up to 9 digits; snprintf() cuts longer text instead of
  // writing past the end.
  char counter[32];
  std::snprintf(counter, sizeof counter, "Fotograma %d / %d", frame + 1, frames);
  fonts_.mono_bold.draw_centred(c, 160, 228, counter, 20, {255, 255, 255});
  return c;
}

}  // namespace fairtools
