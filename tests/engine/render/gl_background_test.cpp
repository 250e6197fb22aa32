// The camera picture behind the scene on an offscreen OpenGL context, checked by the pixels drawn:
// aspect-fill (centred, cut on the long side, not stretched), each pixel format and row step, a
// refresh exactly when the frame number changes, the UI over the picture, and pictures the
// renderer cannot take as they are.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/gl_context.h"
#include "engine/render/gl_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/shared_gl.h"

using namespace engine;

namespace {

using Rgba = std::array<std::uint8_t, 4>;
using Rgb = std::array<std::uint8_t, 3>;
using Format = BackgroundPicture::Format;

using Gl = testsupport::SharedGl;  // one context and renderer for the whole program

// A camera frame in memory: its bytes in the format's order, `padding` bytes after each row.
struct Frame {
  std::vector<std::uint8_t> bytes;
  BackgroundPicture picture;
};

Frame frameOf(int width, int height, Format format, const std::function<Rgb(int x, int y)>& colour,
              std::size_t padding = 0, std::uint64_t number = 1) {
  const int bpp = format == Format::Bgr ? 3 : format == Format::Rgba ? 4 : 1;
  const std::size_t stride = static_cast<std::size_t>(width) * bpp + padding;
  Frame f;
  f.bytes.assign(stride * height, 0xEE);  // the padding is junk that must not show
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      std::uint8_t* p = &f.bytes[y * stride + static_cast<std::size_t>(x) * bpp];
      if (format == Format::Bgr) {
        p[0] = c[2], p[1] = c[1], p[2] = c[0];
      } else if (format == Format::Rgba) {
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
      } else {
        p[0] = c[0];
      }
    }
  f.picture = {f.bytes.data(), width, height, stride, format, number, nullptr, {}};
  return f;
}

bool near(Rgba a, Rgb b, int tolerance = 4) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

std::string str(Rgba c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

Rgb neutral() {
  const Color c = GlRenderer::kNeutralBackground;
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  return {byte(c.r), byte(c.g), byte(c.b)};
}

// A portrait screen of 108×192 (a tenth of the reference screen), with a canvas to draw on.
class BackgroundTest : public testing::Test {
 protected:
  BackgroundTest() {
    Gl::get();
    engine.setScreen({108, 192});
    engine.registerScene(0, "Test", [this](Scene& s) {
      GameObject& canvas = s.createObject("Canvas");
      canvas.addComponent<Canvas>();
      if (fill) fill(s, canvas);
    });
  }
  ~BackgroundTest() override { renderer().setBackgroundSource(nullptr); }

  GlRenderer& renderer() { return *Gl::get().renderer; }
  void show(const std::optional<BackgroundPicture>* picture) {
    renderer().setBackgroundSource([picture] { return *picture; });
    if (!engine.scene()) engine.loadSceneNow(0);
  }
  // The pixel at (x, y) from the bottom left of a fresh frame.
  Rgba at(int x, int y, GlRenderer* with = nullptr) {
    GlRenderer& r = with ? *with : renderer();
    r.render(engine);
    auto frame = r.readFrame();
    return frame->pixel(x, frame->height() - 1 - y);
  }

  std::function<void(Scene&, GameObject&)> fill;
  Engine engine;
};

// A blue picture with red bands on its long side and a green square of 20×20 at its centre: the
// bands are cut away, the square stays square.
TEST_F(BackgroundTest, ThePictureCoversTheScreenCentredCutOnItsLongSideAndNotStretched) {
  struct Case {
    const char* what;
    int width, height;
    bool wide;    // the bands are on the left and right (else top and bottom)
    float scale;  // screen pixels per picture pixel
  } cases[] = {
      {"a landscape camera on a portrait screen", 160, 120, true, 192.0f / 120},
      {"a picture taller than the screen", 60, 240, false, 108.0f / 60},
  };
  for (const Case& c : cases) {
    const Frame f = frameOf(c.width, c.height, Format::Bgr, [&](int x, int y) {
      const int along = c.wide ? x : y, length = c.wide ? c.width : c.height;
      if (along < length / 4 || along >= length - length / 4) return kRed;
      if (std::abs(2 * x + 1 - c.width) <= 20 && std::abs(2 * y + 1 - c.height) <= 20)
        return kGreen;
      return kBlue;
    });
    const std::optional<BackgroundPicture> picture = f.picture;
    show(&picture);
    const int half = static_cast<int>(10 * c.scale);
    const struct {
      int x, y;
      Rgb expected;
    } points[] = {
        {54, 96, kGreen},
        {54 - half + 4, 96, kGreen},
        {54 + half - 4, 96, kGreen},
        {54, 96 - half + 4, kGreen},
        {54, 96 + half - 4, kGreen},
        {54 - half - 4, 96, kBlue},
        {54 + half + 4, 96, kBlue},
        {54, 96 - half - 4, kBlue},
        {54, 96 + half + 4, kBlue},
        // the screen's edges show the picture's middle, not its bands
        {1, 96, kBlue},
        {106, 96, kBlue},
        {54, 1, kBlue},
        {54, 190, kBlue},
    };
    for (const auto& p : points)
      EXPECT_TRUE(near(at(p.x, p.y), p.expected))
          << c.what << " at " << p.x << "," << p.y << ": " << str(at(p.x, p.y));
  }
}

// Left half one colour, right half another: a wrong row step would shear the border between them
// down the screen.
TEST_F(BackgroundTest, EachFormatAndRowStepShowsItsColoursInPlace) {
  const Rgb left{200, 30, 60}, right{20, 90, 220};
  struct Case {
    const char* what;
    Format format;
    std::size_t padding;
    Rgb left, right;
  } cases[] = {
      {"BGR rows", Format::Bgr, 0, left, right},
      {"BGR rows padded to a whole pixel", Format::Bgr, 6, left, right},
      {"BGR rows padded by one byte", Format::Bgr, 1, left, right},
      {"RGBA rows padded", Format::Rgba, 8, left, right},
      {"grey rows", Format::Grey, 3, {200, 200, 200}, {20, 20, 20}},
  };
  for (const Case& c : cases) {
    const Frame f = frameOf(
        64, 48, c.format, [&](int x, int) { return x < 32 ? left : right; }, c.padding);
    const std::optional<BackgroundPicture> picture = f.picture;
    show(&picture);
    for (int y : {2, 96, 189}) {
      EXPECT_TRUE(near(at(30, y), c.left)) << c.what << " row " << y << ": " << str(at(30, y));
      EXPECT_TRUE(near(at(78, y), c.right)) << c.what << " row " << y << ": " << str(at(78, y));
    }
  }
}

TEST_F(BackgroundTest, ANewFrameNumberAndOnlyThatRefreshesThePicture) {
  Frame f = frameOf(32, 24, Format::Bgr, [](int, int) { return kRed; });
  std::optional<BackgroundPicture> picture = f.picture;
  show(&picture);
  EXPECT_TRUE(near(at(54, 96), kRed));
  const auto uploads = renderer().backgroundUploads();
  const auto first = renderer().signature(engine);

  // The same frame number: nothing to copy, nothing to draw anew, even if the bytes changed.
  const Frame blue = frameOf(32, 24, Format::Bgr, [](int, int) { return kBlue; });
  std::copy(blue.bytes.begin(), blue.bytes.end(), f.bytes.begin());
  EXPECT_EQ(renderer().signature(engine), first);
  EXPECT_TRUE(near(at(54, 96), kRed)) << str(at(54, 96));
  EXPECT_EQ(renderer().backgroundUploads(), uploads);

  // The next frame: a new fingerprint, copied once however often it is drawn.
  picture->number = 2;
  const auto second = renderer().signature(engine);
  EXPECT_NE(second, first);
  EXPECT_TRUE(near(at(54, 96), kBlue)) << str(at(54, 96));
  EXPECT_TRUE(near(at(54, 96), kBlue));
  EXPECT_EQ(renderer().backgroundUploads(), uploads + 1);

  // No camera picture: the neutral background, and a fingerprint of its own.
  picture.reset();
  EXPECT_NE(renderer().signature(engine), second);
  EXPECT_TRUE(near(at(54, 96), neutral())) << str(at(54, 96));
}

TEST_F(BackgroundTest, TheUiIsDrawnOverThePicture) {
  fill = [](Scene& s, GameObject& canvas) {
    GameObject& o = s.createObject("box", &canvas);
    auto& t = o.addComponent<RectTransform>();
    t.sizeDelta = {400, 400};  // 40×40 pixels at the centre
    o.addComponent<Image>().setColor(Color::white);
  };
  const Frame f = frameOf(64, 48, Format::Bgr, [](int, int) { return kGreen; });
  const std::optional<BackgroundPicture> picture = f.picture;
  show(&picture);
  EXPECT_TRUE(near(at(54, 96), kWhite)) << str(at(54, 96));
  EXPECT_TRUE(near(at(54, 96 + 30), kGreen)) << str(at(54, 126));
}

TEST_F(BackgroundTest, AMalformedPictureIsNotDrawnAndAnOversizedOneIsThinnedEachWithALogLine) {
  Log::instance().clear();
  auto logged = [](const std::string& start) {
    int n = 0;
    for (const auto& line : Log::instance().lines()) n += line.message.rfind(start, 0) == 0;
    return n;
  };
  Frame f = frameOf(16, 16, Format::Bgr, [](int, int) { return kRed; });
  std::optional<BackgroundPicture> picture = f.picture;
  show(&picture);
  const std::function<void(BackgroundPicture&)> malformed[] = {
      [](BackgroundPicture& p) { p.pixels = nullptr; },
      [](BackgroundPicture& p) { p.stride = 16 * 3 - 1; },
      [](BackgroundPicture& p) { p.width = 0; },
  };
  for (const auto& spoil : malformed) {
    picture = f.picture;
    spoil(*picture);
    ++picture->number;
    EXPECT_TRUE(near(at(54, 96), neutral())) << str(at(54, 96));
  }
  EXPECT_EQ(logged("Camera picture not drawn:"), 1);

  // Beyond a GPU limit of 64: drawn at 64×32, its halves still in place.
  GlRenderer small(64);
  small.setBackgroundSource([&picture] { return picture; });
  const Frame wide =
      frameOf(256, 128, Format::Bgr, [](int x, int) { return x < 128 ? kRed : kBlue; });
  picture = wide.picture;
  EXPECT_TRUE(near(at(40, 96, &small), kRed)) << str(at(40, 96, &small));
  EXPECT_TRUE(near(at(68, 96, &small), kBlue)) << str(at(68, 96, &small));
  EXPECT_EQ(logged("Camera picture of 256x128 pixels is beyond the GPU's limit of 64"), 1);
}

}  // namespace
