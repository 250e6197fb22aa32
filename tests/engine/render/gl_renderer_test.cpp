// The renderer on an offscreen OpenGL context, checked by the pixels it draws.
#include "engine/render/gl_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/sprite.h"
#include "engine/core/log.h"
#include "engine/device/recording_device_services.h"
#include "engine/render/camera.h"
#include "engine/render/gl_context.h"
#include "engine/render/mesh_renderer.h"
#include "engine/storage/file_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/shared_gl.h"
#include "tests/support/temp_folder.h"

using namespace engine;

namespace {

using Rgba = std::array<std::uint8_t, 4>;

using Gl = testsupport::SharedGl;  // one context and renderer for the whole program

// A scene at 108×192 (a tenth of the reference screen, so reference pixels are tenths).
class RenderTest : public testing::Test {
 protected:
  void build(std::function<void(Scene&, GameObject& canvas)> fill) {
    Gl::get();  // the context every renderer of the test draws in
    engine.setScreen({108, 192});
    engine.registerScene(0, "Test", [fill](Scene& s) {
      GameObject& canvas = s.createObject("Canvas");
      canvas.addComponent<Canvas>();
      fill(s, canvas);
    });
    engine.loadSceneNow(0);
  }
  // The frame's pixel at (x, y) from the bottom left, as the layout counts.
  Rgba at(int x, int y) {
    if (!frame) frame = render();
    return frame->pixel(x, frame->height() - 1 - y);
  }
  std::shared_ptr<Texture> render() {
    Gl::get().renderer->render(engine);
    return Gl::get().renderer->readFrame();
  }
  void rerender() { frame = nullptr; }

  Engine engine;
  std::shared_ptr<Texture> frame;
};

GameObject& widget(Scene& s, GameObject& parent, const char* name, Vec2 position, Vec2 size) {
  GameObject& o = s.createObject(name, &parent);
  auto& t = o.addComponent<RectTransform>();
  t.anchoredPosition = position;
  t.sizeDelta = size;
  return o;
}

Image& box(Scene& s, GameObject& parent, const char* name, Vec2 position, Vec2 size, Color c) {
  auto& image = widget(s, parent, name, position, size).addComponent<Image>();
  image.setColor(c);
  return image;
}

bool near(Rgba a, Rgba b, int tolerance = 3) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

std::string str(Rgba c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
         std::to_string(c[3]);
}

const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kGreen{0, 255, 0, 255};
Rgba background() {
  const Color c = GlRenderer::kNeutralBackground;
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  return {byte(c.r), byte(c.g), byte(c.b), 255};
}

TEST_F(RenderTest, DrawsImagesAtTheirRectanglesInDrawingOrderAndLeavesOutHiddenOnes) {
  Image* hiddenImage = nullptr;
  Image* disabledImage = nullptr;
  build([&](Scene& s, GameObject& canvas) {
    // Centre (54, 96); red 400×400 reference = 40×40 pixels; blue over its right half.
    box(s, canvas, "red", {0, 0}, {400, 400}, Color::red);
    box(s, canvas, "blue", {200, 0}, {400, 400}, Color::blue);
    // Top-left corner area: a hidden green box and a disabled one.
    hiddenImage = &box(s, canvas, "hidden", {-400, 700}, {200, 200}, Color::green);
    hiddenImage->gameObject().setActive(false);
    disabledImage = &box(s, canvas, "disabled", {400, 700}, {200, 200}, Color::green);
    disabledImage->setEnabled(false);
    // A child of the disabled widget is still drawn.
    box(s, disabledImage->gameObject(), "child", {0, -300}, {100, 100}, Color::red);
  });
  const struct {
    const char* what;
    int x, y;
    Rgba expected;
  } cases[] = {
      {"red image's centre, left of the blue one", 44, 96, kRed},
      {"the later sibling covers the earlier one", 60, 96, kBlue},
      {"outside both", 54, 130, background()},
      {"hidden object", 14, 166, background()},
      {"disabled image", 94, 166, background()},
      {"child of the disabled image", 94, 136, kRed},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(near(at(c.x, c.y), c.expected)) << c.what << ": " << str(at(c.x, c.y));

  // A disabled canvas leaves out everything under it.
  engine.scene()->findIncludingHidden("Canvas")->getComponent<Canvas>()->setEnabled(false);
  rerender();
  EXPECT_TRUE(near(at(44, 96), background())) << str(at(44, 96));
}

TEST_F(RenderTest, CanvasesDrawBySortingOrderAndChildrenCoverParents) {
  build([&](Scene& s, GameObject& canvas) {
    GameObject& over = s.createObject("Over");
    over.addComponent<Canvas>().sortingOrder = -1;  // later in the scene, drawn first
    box(s, over, "green", {0, 0}, {600, 600}, Color::green);
    Image& parent = box(s, canvas, "parent", {0, 0}, {400, 400}, Color::red);
    box(s, parent.gameObject(), "child", {0, 0}, {100, 100}, Color::blue);
  });
  EXPECT_TRUE(near(at(54, 96), kBlue)) << str(at(54, 96));
  EXPECT_TRUE(near(at(54 + 15, 96), kRed)) << str(at(69, 96));
  EXPECT_TRUE(near(at(54 + 25, 96), kGreen)) << str(at(79, 96));
}

// A white ring sprite (outer radius 1, inner 0.6 of the half side) filled clockwise from the top.
TEST_F(RenderTest, FillAmountSweepsARingClockwiseFromTheTop) {
  auto ringTexture = Texture::create(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double dx = (x + 0.5 - 32) / 32, dy = (y + 0.5 - 32) / 32;
      const double r = std::sqrt(dx * dx + dy * dy);
      ringTexture->setPixel(x, y, r <= 1 && r >= 0.6 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0});
    }
  Image* ring = nullptr;
  build([&](Scene& s, GameObject& canvas) {
    ring = &box(s, canvas, "ring", {0, 0}, {800, 800}, Color::green);
    ring->setSprite(Sprite::ofWholeTexture(ringTexture));
    ring->type = Image::Type::Filled;
  });
  // Points on the ring (radius 32 pixels around (54, 96)), one per quarter: top-right first.
  const struct {
    int x, y;
  } quarters[] = {{54 + 23, 96 + 23}, {54 + 23, 96 - 23}, {54 - 23, 96 - 23}, {54 - 23, 96 + 23}};
  const struct {
    float fill;
    int drawnQuarters;
  } cases[] = {{0.25f, 1}, {0.5f, 2}, {0.75f, 3}, {1.0f, 4}, {0.0f, 0}};
  for (const auto& c : cases) {
    ring->setFillAmount(c.fill);
    rerender();
    for (int q = 0; q < 4; ++q) {
      // Sample a little inside each quarter so the sweep's edge does not land on the sample.
      const Rgba got = at(quarters[q].x, quarters[q].y);
      EXPECT_TRUE(near(got, q < c.drawnQuarters ? kGreen : background()))
          << "fill " << c.fill << ", quarter " << q << ": " << str(got);
    }
    // The ring's hole stays empty at every fill.
    EXPECT_TRUE(near(at(54, 96), background())) << "fill " << c.fill;
  }
}

// Counts the pixels near `ink` inside and outside the rectangle [x0, x1) × [y0, y1).
struct Ink {
  int inside = 0, outside = 0;
};
Ink inkOf(const Texture& frame, Rgba ink, int x0, int y0, int x1, int y1) {
  Ink count;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      if (!near(frame.pixel(x, frame.height() - 1 - y), ink, 40)) continue;
      (x >= x0 && x < x1 && y >= y0 && y < y1 ? count.inside : count.outside)++;
    }
  return count;
}

TEST_F(RenderTest, LabelsInkTheirRectangleInTheirColour) {
  Label* label = nullptr;
  build([&](Scene& s, GameObject& canvas) {
    // 80×30 pixels centred at (54, 96): x 14…94, y 81…111.
    label = &widget(s, canvas, "label", {0, 0}, {800, 300})
                 .addComponent<Label>("Apunta hacia la imagen… Cámara ★");
    label->setColor(Color::red);
    label->fontSize = 80;
  });
  const Ink red = inkOf(*render(), kRed, 14, 81, 94, 111);
  EXPECT_GT(red.inside, 40);
  EXPECT_EQ(red.outside, 0);

  label->setColor(Color::blue);
  const Ink blue = inkOf(*render(), kBlue, 14, 81, 94, 111);
  EXPECT_GT(blue.inside, 40);
  EXPECT_EQ(inkOf(*render(), kRed, 0, 0, 0, 0).outside, 0);
}

TEST_F(RenderTest, OversizedAndDegenerateInputIsDrawnOrClampedWithALogLine) {
  Log::instance().clear();
  Label* label = nullptr;
  RawImage* raw = nullptr;
  Image* tiny = nullptr;
  build([&](Scene& s, GameObject& canvas) {
    label = &widget(s, canvas, "long", {0, 600}, {1000, 400})
                 .addComponent<Label>(std::string(100000, 'a'));
    widget(s, canvas, "noGlyph", {0, 200}, {1000, 200}).addComponent<Label>("\xE4\xB8\xAD x");
    raw = &widget(s, canvas, "huge", {0, -300}, {400, 400}).addComponent<RawImage>();
    tiny = &box(s, canvas, "tiny", {0, -800}, {200, 200}, Color::white);
  });
  // A renderer whose limit is below the picture, as a phone's GPU may have it.
  const int limit = 64;
  GlRenderer small(limit);
  auto huge = Texture::create(limit + 2, 2);
  huge->fill({0, 0, 255, 255});
  raw->setTexture(huge);
  auto one = Texture::create(0, 0);  // counts as 1×1
  one->fill({255, 0, 0, 255});
  tiny->setSprite(Sprite::ofWholeTexture(one));

  small.render(engine);
  frame = small.readFrame();
  EXPECT_TRUE(near(at(54, 66), kBlue)) << str(at(54, 66));  // the huge picture, scaled down
  EXPECT_TRUE(near(at(54, 16), kRed)) << str(at(54, 16));   // the 1×1 picture
  auto logged = [](const std::string& start) {
    for (const auto& line : Log::instance().lines())
      if (line.message.rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(logged("Label text of 100000 bytes cut"));
  EXPECT_TRUE(logged("The font has no glyph for U+4E2D"));
  EXPECT_TRUE(logged("Picture (unnamed) of " + std::to_string(limit + 2) + "x2 pixels is beyond"));
}

// A sprite of w × h pixels, its left half red and its right half blue.
std::shared_ptr<Sprite> halves(int w, int h) {
  auto t = Texture::create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->setPixel(x, y, x < w / 2 ? kRed : kBlue);
  return Sprite::ofWholeTexture(t);
}

TEST_F(RenderTest, PreserveAspectDrawsTheSpriteWholeCentredInItsRectangle) {
  // A 60×60-pixel square at the centre (54, 96): it spans 24…84 and 66…126.
  const struct {
    const char* what;
    int spriteWidth, spriteHeight;
    bool preserve;
    int x, y;
    Rgba expected;
  } cases[] = {
      {"wide sprite, stretched: fills the top", 40, 20, false, 40, 122, kRed},
      {"wide sprite, kept: empty above it", 40, 20, true, 40, 122, background()},
      {"wide sprite, kept: empty below it", 40, 20, true, 70, 70, background()},
      {"wide sprite, kept: its left half", 40, 20, true, 30, 100, kRed},
      {"wide sprite, kept: its right half", 40, 20, true, 80, 92, kBlue},
      {"tall sprite, kept: empty left of it", 20, 40, true, 30, 96, background()},
      {"tall sprite, kept: empty right of it", 20, 40, true, 78, 96, background()},
      {"tall sprite, kept: its halves", 20, 40, true, 46, 124, kRed},
      {"tall sprite, kept: its right half", 20, 40, true, 62, 68, kBlue},
  };
  for (const auto& c : cases) {
    build([&](Scene& s, GameObject& canvas) {
      Image& image = box(s, canvas, "picture", {0, 0}, {600, 600}, Color::white);
      image.setSprite(halves(c.spriteWidth, c.spriteHeight));
      image.preserveAspect = c.preserve;
    });
    rerender();
    EXPECT_TRUE(near(at(c.x, c.y), c.expected)) << c.what << ": " << str(at(c.x, c.y));
  }
}

TEST_F(RenderTest, OnlyQuadsWhollyUnderOpaqueOnesAreLeftOutAndRunsShareADrawCall) {
  build([&](Scene& s, GameObject& canvas) {
    // Red boxes, each under something that does not hide it wholly.
    box(s, canvas, "underTranslucent", {-300, 600}, {200, 200}, Color::red);
    box(s, canvas, "translucent", {-300, 600}, {200, 200}, {1, 1, 1, 0.5f});
    box(s, canvas, "underHoled", {300, 600}, {200, 200}, Color::red);
    auto holed = Texture::create(2, 2);
    holed->fill({0, 0, 255, 255});
    holed->setPixel(0, 0, {0, 0, 255, 0});
    box(s, canvas, "holed", {300, 600}, {200, 200}, Color::white)
        .setSprite(Sprite::ofWholeTexture(holed));
    box(s, canvas, "underPart", {0, 0}, {400, 400}, Color::red);
    box(s, canvas, "partCover", {100, 0}, {400, 400}, Color::blue);
    // And one wholly under an opaque box: not seen either way.
    box(s, canvas, "hidden", {0, -600}, {200, 200}, Color::red);
    box(s, canvas, "cover", {0, -600}, {300, 300}, Color::green);
  });
  EXPECT_TRUE(near(at(24, 156), {255, 128, 128, 255}, 4)) << str(at(24, 156));
  // The holed cover, 74…94 × 146…166: blue but for its clear top-left texel.
  EXPECT_TRUE(near(at(91, 149), kBlue)) << str(at(91, 149));
  EXPECT_TRUE(near(at(76, 164), kRed)) << "the clear texel of the cover: " << str(at(76, 164));
  EXPECT_TRUE(near(at(40, 96), kRed)) << str(at(40, 96));
  EXPECT_TRUE(near(at(60, 96), kBlue)) << str(at(60, 96));
  EXPECT_TRUE(near(at(54, 36), kGreen)) << str(at(54, 36));
  // The colour boxes share the white texture; the holed sprite splits the run.
  EXPECT_EQ(Gl::get().renderer->quadDrawCalls(), 3);
}

TEST_F(RenderTest, MasksClipTheWidgetsUnderThem) {
  build([&](Scene& s, GameObject& canvas) {
    GameObject& frameObject = widget(s, canvas, "frame", {0, 0}, {200, 200});
    frameObject.addComponent<Mask>();
    box(s, frameObject, "big", {0, 0}, {800, 800}, Color::red);
  });
  EXPECT_TRUE(near(at(54, 96), kRed));
  EXPECT_TRUE(near(at(54 + 15, 96), background())) << str(at(69, 96));
}

TEST_F(RenderTest, TheDevicesCaptureWritesTheDrawnFrameAsAJpegOfTheScreenSize) {
  build([&](Scene& s, GameObject& canvas) {
    box(s, canvas, "red", {0, 0}, {400, 400}, Color::red);
  });
  testsupport::TempFolder folder;
  RecordingDeviceServices device;
  device.setDataFolder(folder.str());
  device.setScreenSource([this] { return render(); });
  ASSERT_TRUE(device.captureScreen("Stand_Virtual.jpg"));
  auto shot = Texture::create(1, 1);
  ASSERT_TRUE(shot->loadImage(FileStore::readAllBytes(folder.str() + "/Stand_Virtual.jpg")));
  EXPECT_EQ(shot->width(), 108);
  EXPECT_EQ(shot->height(), 192);
  EXPECT_TRUE(near(shot->pixel(54, 96), kRed, 24)) << str(shot->pixel(54, 96));
  EXPECT_TRUE(near(shot->pixel(5, 5), background(), 24)) << str(shot->pixel(5, 5));
}

// Equal fingerprints for equal frames, a new one for any change a visitor would see.
TEST_F(RenderTest, TheSignatureChangesExactlyWhenTheFrameWould) {
  Image* image = nullptr;
  Label* label = nullptr;
  build([&](Scene& s, GameObject& canvas) {
    image = &box(s, canvas, "image", {0, 0}, {400, 400}, Color::red);
    label = &widget(s, canvas, "label", {0, 500}, {800, 100}).addComponent<Label>("Hola");
  });
  auto& renderer = *Gl::get().renderer;
  const auto first = renderer.signature(engine);
  engine.frame();
  EXPECT_EQ(renderer.signature(engine), first) << "nothing changed";
  const std::function<void()> changes[] = {
      [&] { image->setColor(Color::blue); },
      [&] { label->setText("Adiós"); },
      [&] {
        image->gameObject().localPosition.x = 0;
        image->gameObject().getComponent<RectTransform>()->anchoredPosition.x = 10;
      },
      [&] { image->gameObject().setActive(false); },
      [&] {
        engine.setScreen({216, 384});
      },
  };
  auto last = first;
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    changes[i]();
    const auto now = renderer.signature(engine);
    EXPECT_NE(now, last) << "change " << i;
    last = now;
  }
}

// A full-screen video: the whole picture as large as fits, centred on black, over the UI.
TEST_F(RenderTest, TheOverlayCoversTheScreenFittedOnBlack) {
  build([&](Scene& s, GameObject& canvas) {
    box(s, canvas, "red", {0, 0}, {1080, 1920}, Color::red);
  });
  auto video = Texture::create(20, 10);  // 2:1 on the 108×192 screen: 108×54 in the middle
  video->fill({0, 0, 255, 255});
  auto& renderer = *Gl::get().renderer;
  renderer.setOverlaySource([&] { return video; });
  const auto frameNow = render();
  renderer.setOverlaySource(nullptr);
  frame = frameNow;
  EXPECT_TRUE(near(at(54, 96), kBlue)) << str(at(54, 96));
  EXPECT_TRUE(near(at(2, 96 + 25), kBlue)) << str(at(2, 121));
  EXPECT_TRUE(near(at(54, 96 + 30), {0, 0, 0, 255})) << str(at(54, 126));
  EXPECT_TRUE(near(at(54, 10), {0, 0, 0, 255})) << str(at(54, 10));
  rerender();
  EXPECT_TRUE(near(at(54, 10), kRed)) << "gone with its source: " << str(at(54, 10));
}

TEST_F(RenderTest, TheFrameIsTheScreenSizeAndFollowsIt) {
  build([](Scene&, GameObject&) {});
  auto first = render();
  EXPECT_EQ(first->width(), 108);
  EXPECT_EQ(first->height(), 192);
  engine.setScreen({540, 960});
  auto second = render();
  EXPECT_EQ(second->width(), 540);
  EXPECT_EQ(second->height(), 960);
}

// A cube of side 2 around its origin: four vertices a face so each face has its own uv square
// (v = 0 at the top of the picture, u = 0 at the left, seen from outside).
std::shared_ptr<Mesh> cubeMesh() {
  auto mesh = std::make_shared<Mesh>("Cube");
  const Vec3 faces[6][3] = {
      // normal, right, up
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const auto& f : faces) {
    const auto base = static_cast<std::uint32_t>(mesh->positions.size());
    const Vec3 n = f[0], r = f[1], u = f[2];
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};  // TL, TR, BR, BL
    for (const auto& c : corners) {
      mesh->positions.push_back({n.x + r.x * c[0] + u.x * c[1], n.y + r.y * c[0] + u.y * c[1],
                                 n.z + r.z * c[0] + u.z * c[1]});
      mesh->normals.push_back(n);
      mesh->uv0.push_back({(c[0] + 1) / 2, (1 - c[1]) / 2});
    }
    mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  mesh->recalculateBounds();
  return mesh;
}

// Top left red, top right green, bottom left blue, bottom right white.
std::shared_ptr<Texture> quadrantTexture() {
  auto t = Texture::create(2, 2);
  t->setPixel(0, 0, {255, 0, 0, 255});
  t->setPixel(1, 0, {0, 255, 0, 255});
  t->setPixel(0, 1, {0, 0, 255, 255});
  t->setPixel(1, 1, {255, 255, 255, 255});
  return t;
}

int coveredPixels(const Texture& frame) {
  int covered = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) covered += !near(frame.pixel(x, y), background(), 6);
  return covered;
}

// The camera at the origin looking down -Z; the tracked target 5 ahead with a textured cube on
// it. Seen face on, the cube's front face (4 ahead) is 2 / (4 · tan 30°) · 96 ≈ 83 pixels high
// on the 192-pixel screen, and as wide.
TEST_F(RenderTest, ATexturedCubeOnTheTrackedTargetCoversItsProjectedSquareAndGoesWhenLost) {
  GameObject* target = nullptr;
  GameObject* cube = nullptr;
  std::shared_ptr<Mesh> mesh = cubeMesh();
  build([&](Scene& s, GameObject&) {
    s.createObject("ARCamera").addComponent<Camera>();
    target = &s.createObject("CloudTarget");
    target->localPosition = {0, 0, -5};
    cube = &s.createObject("Cube", target);
    auto& renderer = cube->addComponent<MeshRenderer>();
    renderer.setMesh(mesh);
    renderer.material()->setMainTexture(quadrantTexture());
  });
  const auto frameNow = render();
  EXPECT_NEAR(coveredPixels(*frameNow), 83 * 83, 83 * 4);
  EXPECT_EQ(Gl::get().renderer->drawnMeshes(), 1);
  frame = frameNow;
  // Quadrant centres of the face (±21 pixels around the screen centre), lit a little below full.
  const struct {
    const char* what;
    int x, y;
    Rgba texel;
  } quadrants[] = {{"top left", 54 - 21, 96 + 21, {255, 0, 0, 255}},
                   {"top right", 54 + 21, 96 + 21, {0, 255, 0, 255}},
                   {"bottom left", 54 - 21, 96 - 21, {0, 0, 255, 255}},
                   {"bottom right", 54 + 21, 96 - 21, {255, 255, 255, 255}}};
  for (const auto& q : quadrants) {
    const Rgba got = at(q.x, q.y);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], q.texel[i] * 0.96, 12) << q.what << ": " << str(got);
  }
  EXPECT_TRUE(near(at(54 + 45, 96), background())) << str(at(99, 96));

  // The target moved 1 to the right: the front face's left edge (x = 0, 4 ahead) lands on the
  // screen's centre line and the cube fills the right half.
  target->localPosition = {1, 0, -5};
  rerender();
  EXPECT_TRUE(near(at(54 - 8, 96), background())) << str(at(46, 96));
  EXPECT_FALSE(near(at(54 + 30, 96), background())) << str(at(84, 96));

  // Lost: the tracking handler hides the target's content; a disabled renderer or a released
  // mesh draws nothing either.
  target->localPosition = {0, 0, -5};
  for (const char* step : {"hidden", "renderer disabled", "mesh released"}) {
    const std::string s = step;
    cube->setActive(s != "hidden");
    cube->getComponent<MeshRenderer>()->setEnabled(s != "renderer disabled");
    if (s == "mesh released") mesh->release();
    EXPECT_EQ(coveredPixels(*render()), 0) << step;
    EXPECT_EQ(Gl::get().renderer->drawnMeshes(), 0) << step;
  }
}

}  // namespace
