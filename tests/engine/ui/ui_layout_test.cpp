// Where widgets land on the screen and which button a touch reaches.
#include "engine/ui/ui_layout.h"

#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"

using namespace engine;

namespace {

// A 540×960 screen: half the reference, so reference pixels are halves.
class LayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    engine.setScreen({540, 960});
    engine.registerScene(0, "Test", [this](Scene& s) {
      canvas = &s.createObject("Canvas");
      canvas->addComponent<Canvas>();
    });
    engine.loadSceneNow(0);
  }
  GameObject& child(const char* name, GameObject* parent = nullptr) {
    return engine.scene()->createObject(name, parent ? parent : canvas);
  }
  RectTransform& rect(GameObject& o) { return o.addComponent<RectTransform>(); }
  Button& button(GameObject& o) {
    o.addComponent<Button>().bind("op", [] {});
    return *o.getComponent<Button>();
  }
  Rect at(const GameObject& o) const { return UiLayout(engine.screen()).rectOf(o); }

  Engine engine;
  GameObject* canvas = nullptr;
};

TEST_F(LayoutTest, RectanglesFollowAnchorsPivotSizeDeltaAndScale) {
  const struct {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, position, sizeDelta, scale;
    Rect expected;  // screen pixels, bottom left origin
  } cases[] = {
      {"centred, the default",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {100, 100},
       {1, 1},
       {245, 455, 50, 50}},
      {"moved right and up",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {200, -100},
       {100, 100},
       {1, 1},
       {345, 405, 50, 50}},
      {"top left corner, pivot there",
       {0, 1},
       {0, 1},
       {0, 1},
       {20, -20},
       {200, 100},
       {1, 1},
       {10, 900, 100, 50}},
      {"stretched over the parent",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {0, 0},
       {1, 1},
       {0, 0, 540, 960}},
      {"stretched with a 40 margin",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-80, -80},
       {1, 1},
       {20, 20, 500, 920}},
      {"bottom band", {0, 0}, {1, 0}, {0.5f, 0}, {0, 100}, {0, 200}, {1, 1}, {0, 50, 540, 100}},
      {"half scale about the centre",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {400, 400},
       {0.5f, 0.5f},
       {220, 430, 100, 100}},
  };
  for (const auto& c : cases) {
    GameObject& o = child(c.what);
    auto& t = rect(o);
    t.anchorMin = c.anchorMin;
    t.anchorMax = c.anchorMax;
    t.pivot = c.pivot;
    t.anchoredPosition = c.position;
    t.sizeDelta = c.sizeDelta;
    o.localScale = {c.scale.x, c.scale.y, 1};
    EXPECT_EQ(at(o), c.expected) << c.what;
  }
  // A child of a scaled panel shrinks with it; one without a RectTransform is 100 × 100 centred.
  GameObject& panel = child("panel");
  rect(panel).sizeDelta = {400, 400};
  panel.localScale = {0.5f, 0.5f, 1};
  GameObject& inner = child("inner", &panel);
  rect(inner).anchoredPosition = {100, 0};
  EXPECT_EQ(at(inner), (Rect{282.5f, 467.5f, 25, 25}));
  EXPECT_EQ(at(child("plain")), (Rect{245, 455, 50, 50}));
}

TEST_F(LayoutTest, ATouchReachesTheTopmostPressableButtonUnderIt) {
  GameObject& back = child("back");
  rect(back).sizeDelta = {600, 600};
  back.addComponent<Image>();
  Button& backButton = button(back);
  GameObject& front = child("front");
  rect(front).sizeDelta = {200, 200};
  Button& frontButton = button(front);
  GameObject& cover = child("cover");  // a picture over the right half of the back button
  rect(cover).anchoredPosition = {250, 0};
  rect(cover).sizeDelta = {100, 600};
  cover.addComponent<Image>();
  GameObject& framed = child("framed");
  rect(framed).anchoredPosition = {0, 600};
  rect(framed).sizeDelta = {200, 200};
  framed.addComponent<Mask>();
  GameObject& wide = child("wide", &framed);
  rect(wide).sizeDelta = {1000, 200};
  Button& wideButton = button(wide);

  const UiLayout layout(engine.screen());
  const struct {
    const char* what;
    Vec2 point;
    Button* expected;
  } cases[] = {
      {"the later sibling over the earlier one", {270, 480}, &frontButton},
      {"only the back button there", {270 - 80, 480}, &backButton},
      {"a picture over it takes the touch", {270 + 125, 480}, nullptr},
      {"outside everything", {20, 20}, nullptr},
      {"inside the mask", {270, 780}, &wideButton},
      {"outside the mask, inside the button", {270 + 200, 780}, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout.buttonAt(*engine.scene(), c.point), c.expected) << c.what;

  frontButton.setInteractable(false);
  EXPECT_EQ(layout.buttonAt(*engine.scene(), {270, 480}), &backButton) << "not interactable";
  front.setActive(false);
  back.getComponent<Image>()->setEnabled(false);
  EXPECT_EQ(layout.buttonAt(*engine.scene(), {270, 480}), &backButton) << "hidden front";
  canvas->getComponent<Canvas>()->setEnabled(false);
  EXPECT_EQ(layout.buttonAt(*engine.scene(), {270, 480}), nullptr) << "canvas off";
}

}  // namespace
