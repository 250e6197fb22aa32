// Rows of a horizontal layout group drawn by the renderer offscreen, checked by their pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gl_context.h"
#include "engine/render/gl_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/horizontal_layout_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/shared_gl.h"

using namespace engine;

namespace {

using Rgba = std::array<std::uint8_t, 4>;

using Gl = testsupport::SharedGl;  // one context and renderer for the whole program

// Rounds each channel to the nearest byte, so 0.5 becomes 128, and fixes alpha at 255 whatever the
// colour's own alpha is.
Rgba rgba(Color c) {
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  return {byte(c.r), byte(c.g), byte(c.b), 255};
}

const Rgba kRed = rgba(Color::red), kGreen = rgba(Color::green), kBlue = rgba(Color::blue);
const Rgba kBack = rgba(GlRenderer::kNeutralBackground);

std::string str(Rgba c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

bool near(Rgba a, Rgba b) {
  // Compares red, green and blue only. A difference of exactly 3 still counts as near.
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 3) return false;
  return true;
}

// A screen of 108×192 (a tenth of the reference) with a 900 × 300 row at its centre: x 9 … 99,
// y 81 … 111 in pixels from the bottom left. Its children are a red, a green and a blue image
// without rectangles of their own.
TEST(LayoutRender, ARowOfThreeImagesIsDrawnSideBySide) {
  // Each case changes the row through `set`, then names points a few pixels to either side of the
  // expected edges, so no sample lands on an edge itself. With nothing changed, the 90 pixels
  // split into cells of 30: red 9…39, green 39…69, blue 69…99.
  const struct {
    const char* what;
    std::function<void(HorizontalLayoutGroup&, std::vector<GameObject*>&)> set;
    std::vector<std::pair<std::array<int, 2>, Rgba>> samples;  // (x, y) → colour
  } cases[] = {
      {"three equal cells over the row",
       [](auto&, auto&) {},
       {{{12, 96}, kRed},
        {{36, 96}, kRed},
        {{42, 96}, kGreen},
        {{66, 96}, kGreen},
        {{72, 96}, kBlue},
        {{96, 96}, kBlue},
        {{54, 109}, kGreen},
        {{54, 113}, kBack},
        {{5, 96}, kBack}}},
      {"a hidden child takes no room",
       [](auto&, auto& c) { c[1]->setActive(false); },
       {{{12, 96}, kRed}, {{51, 96}, kRed}, {{57, 96}, kBlue}, {{96, 96}, kBlue}}},
      {"spacing between the cells and padding around them",
       [](auto& g, auto&) {
         // Of the 900 units, 60 go to the side padding and 120 to the two gaps, leaving 720, or 24
         // pixels a cell: red 12…36, green 42…66, blue 72…96. The padding of 50 above and below
         // narrows the band from 81…111 to 86…106.
         g.spacing = 60;
         g.padding = {30, 30, 50, 50};
       },
       {{{10, 96}, kBack},
        {{14, 96}, kRed},
        {{34, 96}, kRed},
        {{39, 96}, kBack},
        {{44, 96}, kGreen},
        {{64, 96}, kGreen},
        {{69, 96}, kBack},
        {{74, 96}, kBlue},
        {{94, 96}, kBlue},
        {{98, 96}, kBack},
        {{24, 104}, kRed},
        {{24, 108}, kBack},
        {{24, 88}, kRed},
        {{24, 84}, kBack}}},
  };
  Gl& gl = Gl::get();
  for (const auto& c : cases) {
    // A fresh engine for each case keeps one case's spacing or hidden child out of the next.
    Engine engine;
    engine.setScreen({108, 192});
    std::vector<GameObject*> children;
    engine.registerScene(0, "Row", [&](Scene& s) {
      GameObject& canvas = s.createObject("Canvas");
      canvas.addComponent<Canvas>();
      GameObject& row = s.createObject("row", &canvas);
      row.addComponent<RectTransform>().sizeDelta = {900, 300};
      auto& group = row.addComponent<HorizontalLayoutGroup>();
      for (Color colour : {Color::red, Color::green, Color::blue}) {
        GameObject& cell = s.createObject("cell", &row);
        cell.addComponent<Image>().setColor(colour);
        children.push_back(&cell);
      }
      // Runs once all three children exist, because a case may index them: hiding `c[1]` leaves
      // two cells of 45 pixels that meet at x = 54.
      c.set(group, children);
    });
    engine.loadSceneNow(0);
    gl.renderer->render(engine);
    const auto frame = gl.renderer->readFrame();
    for (const auto& [point, expected] : c.samples) {
      // The frame's rows count from the top, so a sample at y = 96 reads row 192 - 1 - 96 = 95.
      const Rgba got = frame->pixel(point[0], frame->height() - 1 - point[1]);
      EXPECT_TRUE(near(got, expected))
          << c.what << ": at " << point[0] << "," << point[1] << " " << str(got);
    }
  }
}

}  // namespace
