// Where widgets land on the screen and which button a touch reaches.
#include "engine/ui/ui_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/assets/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/horizontal_layout_group.h"
#include "engine/ui/image.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"

using namespace engine;

namespace {

// A 540×960 screen: half the reference, so reference pixels are halves.
class LayoutTest : public testing::Test {
 protected:
  // RowTest calls this again for each of its cases, so it must be repeatable: registering and
  // loading scene 0 anew replaces the canvas pointer with that of the fresh scene.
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
  // The empty operation gives the button something to run, since a button with nothing bound
  // refuses its press.
  Button& button(GameObject& o) {
    o.addComponent<Button>().bind("op", [] {});
    return *o.getComponent<Button>();
  }
  // A UiLayout is built per call, so the answer reflects the objects as they are now. Asking is
  // not free of effects: a layout group on the way writes its results into the children's
  // RectTransforms.
  Rect at(const GameObject& o) const { return UiLayout(engine.screen()).rectOf(o); }

  Engine engine;
  GameObject* canvas = nullptr;
};

TEST_F(LayoutTest, RectanglesFollowAnchorsPivotSizeDeltaAndScale) {
  // The inputs are reference pixels, the results screen pixels at half of them. The rectangle's
  // size is the anchors' span of the parent plus sizeDelta, times the scale; its pivot lies at the
  // anchor plus the position. For the top left case the anchor is (0, 960) on the screen, (20,
  // -20) moves it to (10, 950), and with the pivot at the top the 100 × 50 box starts at y = 950 -
  // 50 = 900.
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
    // The objects of earlier cases stay on the canvas; they do not disturb later ones, because a
    // rectangle depends on its parents and not on its siblings.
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
  // Both halvings apply to the inner object: 100 × 0.5 (screen) × 0.5 (panel) = 25 for its size
  // and also for its offset, so the centre is at x = 270 + 25 = 295 and the left edge at 295 -
  // 12.5 = 282.5.
  EXPECT_EQ(at(inner), (Rect{282.5f, 467.5f, 25, 25}));
  EXPECT_EQ(at(child("plain")), (Rect{245, 455, 50, 50}));
}

TEST_F(LayoutTest, ATouchReachesTheTopmostPressableButtonUnderIt) {
  GameObject& back = child("back");
  // On the screen this is 300 × 300 about the centre: x 120 … 420, y 330 … 630. The front button
  // below takes x 220 … 320, y 430 … 530 of it.
  rect(back).sizeDelta = {600, 600};
  back.addComponent<Image>();
  Button& backButton = button(back);
  GameObject& front = child("front");
  rect(front).sizeDelta = {200, 200};
  Button& frontButton = button(front);
  GameObject& cover = child("cover");  // a picture over the right half of the back button
  // The centre moves to x = 270 + 125 = 395, so the picture spans x 370 … 420. It has no button,
  // yet its Image stops the touch from reaching the back button.
  rect(cover).anchoredPosition = {250, 0};
  rect(cover).sizeDelta = {100, 600};
  cover.addComponent<Image>();
  GameObject& framed = child("framed");
  // 600 reference pixels up is y = 480 + 300 = 780, clear of the back button; the frame then spans
  // x 220 … 320, y 730 … 830.
  rect(framed).anchoredPosition = {0, 600};
  rect(framed).sizeDelta = {200, 200};
  framed.addComponent<Mask>();
  GameObject& wide = child("wide", &framed);
  // 500 screen pixels wide, x 20 … 520, so the button sticks out of its frame on both sides. The
  // point (470, 780) lies on that part, which the mask cuts off from touches.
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

  // The front object carries no Image, so once its button cannot be pressed the touch goes through
  // to the one behind.
  frontButton.setInteractable(false);
  EXPECT_EQ(layout.buttonAt(*engine.scene(), {270, 480}), &backButton) << "not interactable";
  front.setActive(false);
  // The back button is still reached with its picture switched off: the touch area is the object's
  // rectangle, not what is drawn in it.
  back.getComponent<Image>()->setEnabled(false);
  EXPECT_EQ(layout.buttonAt(*engine.scene(), {270, 480}), &backButton) << "hidden front";
  canvas->getComponent<Canvas>()->setEnabled(false);
  EXPECT_EQ(layout.buttonAt(*engine.scene(), {270, 480}), nullptr) << "canvas off";
}

// A 600 × 100 row at the centre of the 540×960 screen: x 120 … 420, y 455 … 505 on the screen.
class RowTest : public LayoutTest {
 protected:
  // The base must run first, because the row is created under the canvas it makes.
  void SetUp() override {
    LayoutTest::SetUp();
    row = &child("row");
    rect(*row).sizeDelta = {600, 100};
    group = &row->addComponent<HorizontalLayoutGroup>();
  }
  // The cells get no RectTransform here; the group has to place such children too, and a case that
  // needs own sizes adds one itself.
  std::vector<GameObject*> cells(int count) {
    std::vector<GameObject*> out;
    for (int i = 0; i < count; ++i) out.push_back(&child("cell", row));
    return out;
  }
  // Keeps the order of the objects and includes inactive ones, whose rectangles mean nothing to
  // the caller.
  std::vector<Rect> rects(const std::vector<GameObject*>& objects) const {
    std::vector<Rect> out;
    for (const GameObject* o : objects) out.push_back(at(*o));
    return out;
  }

  GameObject* row = nullptr;
  HorizontalLayoutGroup* group = nullptr;
};

// The sprite covers its whole texture, so its natural size is exactly width × height, which the
// group takes as the child's preferred size.
std::shared_ptr<Sprite> spriteOf(int width, int height) {
  return Sprite::ofWholeTexture(Texture::create(width, height));
}

TEST_F(RowTest, ChildrenSitSideBySideAsTheGroupSays) {
  using Align = HorizontalLayoutGroup::Alignment;
  // Each case changes the group or the children through `set`, starting from the defaults, under
  // which the group controls and expands both sizes: 300 screen pixels over 3 children make cells
  // of 100 × 50.
  const struct {
    const char* what;
    std::function<void(HorizontalLayoutGroup&, std::vector<GameObject*>&)> set;
    std::vector<Rect> expected;
  } cases[] = {
      {"equal cells over the whole row (the defaults)",
       [](auto&, auto&) {},
       {{120, 455, 100, 50}, {220, 455, 100, 50}, {320, 455, 100, 50}}},
      {"spacing and padding taken out first",
       [](auto& g, auto&) {
         // The padding is left, right, top, bottom. Width: 600 - 20 - 40 - 2 × 30 = 480, so 160 a
         // cell and 80 on the screen, starting at 120 + 10 = 130 and stepping by 80 + 15 = 95.
         // Height: 100 - 10 - 30 = 60, or 30 on the screen, from y = 455 + 15.
         g.spacing = 30;
         g.padding = {20, 40, 10, 30};
       },
       {{130, 470, 80, 30}, {225, 470, 80, 30}, {320, 470, 80, 30}}},
      {"a hidden child takes no room",
       [](auto&, auto& c) { c[1]->setActive(false); },
       {{120, 455, 150, 50}, {}, {270, 455, 150, 50}}},
      {"own sizes, the block centred",
       [](auto& g, auto& c) {
         // With no control and no expansion the children keep 50 × 20 on the screen. The block of
         // 150 leaves 150 of the row free, half on each side: it starts at 120 + 75 = 195.
         g.childControlWidth = g.childControlHeight = false;
         g.childForceExpandWidth = g.childForceExpandHeight = false;
         g.childAlignment = Align::MiddleCenter;
         for (GameObject* o : c) o->addComponent<RectTransform>().sizeDelta = {100, 40};
       },
       {{195, 470, 50, 20}, {245, 470, 50, 20}, {295, 470, 50, 20}}},
      {"own sizes in expanded cells, lower right in each",
       [](auto& g, auto& c) {
         // Width expansion stays on, so the cells are still 100 wide, and each child is aligned in
         // its own: the first ends at 220 and starts at 220 - 50 = 170, on the row's bottom edge.
         g.childControlWidth = g.childControlHeight = false;
         g.childAlignment = Align::LowerRight;
         for (GameObject* o : c) o->addComponent<RectTransform>().sizeDelta = {100, 40};
       },
       {{170, 455, 50, 20}, {270, 455, 50, 20}, {370, 455, 50, 20}}},
      {"controlled at the sprites' sizes, from the upper left",
       [](auto& g, auto& c) {
         // The sprite's 120 × 80 becomes 60 × 40 on the screen. Without expansion the cells touch
         // from the left edge, and the top alignment puts y at 505 - 40 = 465.
         g.childForceExpandWidth = g.childForceExpandHeight = false;
         for (GameObject* o : c) o->addComponent<Image>().setSprite(spriteOf(120, 80));
       },
       {{120, 465, 60, 40}, {180, 465, 60, 40}, {240, 465, 60, 40}}},
      {"a row too narrow for the sprites shrinks them alike",
       [](auto& g, auto& c) {
         // The sprites ask for 3 × 400 = 1200 in a row of 600, so each gets 200, or 100 on the
         // screen. Height expansion is still on, which gives 50 instead of the sprite's 40.
         g.childForceExpandWidth = false;
         for (GameObject* o : c) o->addComponent<Image>().setSprite(spriteOf(400, 80));
       },
       {{120, 455, 100, 50}, {220, 455, 100, 50}, {320, 455, 100, 50}}},
  };
  for (const auto& c : cases) {
    SetUp();  // a fresh scene and row
    std::vector<GameObject*> children = cells(3);
    // The change comes before the rectangles are read, because reading them is what runs the
    // group.
    c.set(*group, children);
    std::vector<Rect> got = rects(children);
    // A hidden child's rectangle is not specified, so it is blanked to match the {} in the
    // expected list.
    for (std::size_t i = 0; i < children.size(); ++i)
      if (!children[i]->activeSelf()) got[i] = {};
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST_F(RowTest, TheGroupDrivesItsChildrensRectanglesAndLeavesThemWhenDisabled) {
  std::vector<GameObject*> children = cells(2);
  auto& first = children[0]->addComponent<RectTransform>();
  first.stretchOverParent();  // overridden by the group
  // This reading makes the group write into `first`; the field checks below would otherwise still
  // see the stretched values.
  const std::vector<Rect> laidOut = rects(children);
  EXPECT_EQ(laidOut, (std::vector<Rect>{{120, 455, 150, 50}, {270, 455, 150, 50}}));
  EXPECT_EQ(first.anchorMin, (Vec2{0, 1}));
  EXPECT_EQ(first.anchorMax, (Vec2{0, 1}));
  EXPECT_EQ(first.sizeDelta, (Vec2{300, 100}));
  EXPECT_EQ(first.anchoredPosition, (Vec2{150, -50}));  // the pivot, from the group's top left

  // Disabled (a maximised card), the child with a RectTransform stays where the group put it.
  group->setEnabled(false);
  // The earlier result was stored in the child's RectTransform, so it outlives the group being
  // switched off.
  EXPECT_EQ(at(*children[0]), laidOut[0]);
  EXPECT_EQ(at(*children[1]), (Rect{245, 455, 50, 50})) << "no RectTransform: a fresh one's place";
  group->setEnabled(true);

  // A scaled child shrinks about its own pivot inside its cell; a scaled row scales its cells.
  children[0]->localScale = {0.5f, 0.5f, 1};
  // The cell spans x 120 … 270 with its centre at (195, 480). Half of 150 × 50 about that point is
  // 75 × 25 from (157.5, 467.5).
  EXPECT_EQ(at(*children[0]), (Rect{157.5f, 467.5f, 75, 25}));
  row->localScale = {0.5f, 0.5f, 1};
  // The halved row is 150 wide about x = 270, from 195 to 345, so the second of its two cells of
  // 75 starts at 270.
  EXPECT_EQ(at(*children[1]), (Rect{270, 467.5f, 75, 25}));
  row->localScale = {0, 0, 1};  // a panel opening from nothing
  // The width has to be a true 0: a division by the zero scale would give NaN, which compares
  // unequal and fails here.
  EXPECT_EQ(at(*children[1]).width, 0);
}

TEST_F(LayoutTest, OffsetsMoveOneCornerAndFollowFromPositionAndSize) {
  GameObject& o = child("panel");
  auto& t = rect(o);
  t.anchorMin = {0, 0};
  t.anchorMax = {1, 1};
  // A pivot off the centre and off the corners shows that the setters correct the position for it:
  // here x becomes 40 + 0.25 × -160 = 0.
  t.pivot = {0.25f, 0.5f};
  t.setOffsetMin({40, 80});
  t.setOffsetMax({-120, -20});
  // Setting the maximum corner afterwards must leave the minimum corner where it was. The size
  // delta is maximum minus minimum: -120 - 40 = -160 and -20 - 80 = -100.
  EXPECT_EQ(t.offsetMin(), (Vec2{40, 80}));
  EXPECT_EQ(t.offsetMax(), (Vec2{-120, -20}));
  EXPECT_EQ(t.sizeDelta, (Vec2{-160, -100}));
  EXPECT_EQ(at(o), (Rect{20, 40, 460, 910}));
  t.stretchOverParent();
  EXPECT_EQ(t.anchoredPosition, (Vec2{0, 0}));
  EXPECT_EQ(at(o), (Rect{0, 0, 540, 960}));
}

}  // namespace
