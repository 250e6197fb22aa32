/*
 * Checks the small building blocks of a screen: the named colours, the clamped fill of an Image,
 * and the values that labels, images and canvases keep. The fill test uses a bare Image, while the
 * widget test builds a hidden panel in a scene and changes its parts from outside through pointers
 * taken while the scene was built. It ends with the canvas rule that its own flag and its object's
 * active state must both hold before it shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/color.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"

using namespace engine;

namespace {

TEST(Color, NamedColours) {
  EXPECT_EQ(Color::white, (Color{1, 1, 1, 1}));
  EXPECT_EQ(Color::gray, (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(Color::grey, Color::gray);
  EXPECT_EQ(Color::clear, (Color{0, 0, 0, 0}));
  EXPECT_NE(Color::white, Color::gray);
}

TEST(Image, FillAmountIsClampedToZeroOne) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in, out;
  };
  Image image;
  EXPECT_EQ(image.fillAmount(), 1.0f);
  // The NaN case needs care in setFillAmount: comparisons with NaN are false, so std::clamp would
  // hand it back unchanged, and here it has to become 0.
  for (Case c : {Case{0.125f, 0.125f}, Case{-0.5f, 0}, Case{1.5f, 1}, Case{0, 0}, Case{1, 1},
                 Case{inf, 1}, Case{-inf, 0}, Case{nan, 0}}) {
    image.setFillAmount(c.in);
    EXPECT_EQ(image.fillAmount(), c.out) << c.in;
  }
}

TEST(Widgets, HoldWhatTheSceneAndTheAppGiveThem) {
  Engine engine;
  // The pointers are filled in by the scene's builder, so they are usable only after loadSceneNow
  // and as long as that scene lives.
  Image* image = nullptr;
  Label* label = nullptr;
  Canvas* canvas = nullptr;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    auto& panel = s.createObject("Panel");
    canvas = &panel.addComponent<Canvas>();
    auto& logo = s.createObject("virtualStandImg", &panel);
    logo.addComponent<RectTransform>().size = {200, 120};
    image = &logo.addComponent<Image>();
    label = &s.createObject("txtLoader", &panel).addComponent<Label>("start");
    s.createObject("preview", &panel).addComponent<RawImage>();
    // Hidden after its children are made; their values can be read and set all the same, which the
    // checks on the label and image rely on.
    panel.setActive(false);
  });
  engine.loadSceneNow(0);

  EXPECT_EQ(label->text(), "start");
  label->setText("12%");
  EXPECT_EQ(label->text(), "12%");
  EXPECT_EQ(image->sprite(), nullptr);
  EXPECT_EQ(image->color(), Color::white);
  auto sprite = Sprite::ofWholeTexture(Texture::create(4, 2));
  image->setSprite(sprite);
  EXPECT_EQ(image->sprite(), sprite);
  image->setColor(Color::gray);
  EXPECT_EQ(image->color(), Color::gray);

  // The canvas flag is settable while its object is hidden; it shows once both hold.
  canvas->setEnabled(false);
  EXPECT_FALSE(canvas->enabled());
  EXPECT_FALSE(canvas->isShowing());
  canvas->setEnabled(true);
  EXPECT_TRUE(canvas->enabled());
  EXPECT_FALSE(canvas->isShowing());
  canvas->gameObject().setActive(true);
  EXPECT_TRUE(canvas->isShowing());
  canvas->setEnabled(false);
  EXPECT_FALSE(canvas->isShowing());
}

}  // namespace
