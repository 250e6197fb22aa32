// The UI tween: a panel's opening and closing animation on the engine's frame time.
#include "engine/ui/tween.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Scene;
using engine::Tween;

class Tweening : public ::testing::Test {
 protected:
  Tweening() {
    engine.registerScene(0, "panels", [this](Scene& s) {
      GameObject& controller = s.createObject("controller");
      panel = &s.createObject("panel");
      // A scale other than 1 shows that the tween returns the panel to its own size and not to a
      // fixed 1.
      panel->localScale = {2, 2, 1};
      panel->setActive(false);
      // The tween sits on the controller, so hiding the panel leaves the tween's own object
      // active.
      tween = &controller.addComponent<Tween>();
      tween->target = panel;
      tween->duration = 0.3;
    });
    engine.loadSceneNow(0);
  }
  void runSeconds(double seconds) {
    // The 1e-9 absorbs rounding in the summed frame times: 0.15 s is 9 frames of 1/60 s, and
    // without the slack a sum just below the end would run a tenth.
    const double end = engine.time() + seconds - 1e-9;
    while (engine.time() < end) engine.frame();
  }
  Engine engine;  // 1/60 s a frame
  GameObject* panel = nullptr;
  Tween* tween = nullptr;
};

TEST_F(Tweening, OpeningShowsThePanelAndGrowsItToItsScaleClosingShrinksAndHidesIt) {
  EXPECT_FALSE(tween->isOpen());
  tween->toggle();
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_TRUE(tween->isOpen());
  // toggle() sets the scale to 0 at once, before any frame runs, so the panel is not seen at full
  // size first.
  EXPECT_EQ(panel->localScale.x, 0);
  runSeconds(0.15);
  EXPECT_GT(panel->localScale.x, 1.0f);  // eased out: past half the scale at half the time
  EXPECT_LT(panel->localScale.x, 2.0f);
  runSeconds(0.16);
  EXPECT_FALSE(tween->isPlaying());
  EXPECT_EQ(panel->localScale, (engine::Vec3{2, 2, 1}));

  tween->toggle();
  EXPECT_FALSE(tween->isOpen());
  EXPECT_TRUE(panel->activeSelf());  // shown while it shrinks
  runSeconds(0.31);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(panel->localScale, (engine::Vec3{2, 2, 1}));  // ready for the next opening
}

TEST_F(Tweening, ASecondToggleDuringAnAnimationTurnsItAround) {
  tween->toggle();
  runSeconds(0.1);
  const float reached = panel->localScale.x;
  tween->toggle();
  runSeconds(0.05);
  EXPECT_LT(panel->localScale.x, reached);
  tween->toggle();
  // 0.35 s outlasts a whole 0.3 s opening, so the panel is at full size wherever the turn began.
  runSeconds(0.35);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(panel->localScale.x, 2.0f);
}

TEST_F(Tweening, APanelHiddenByOthersCountsAsClosedAndOpensFromNothing) {
  tween->open();
  runSeconds(0.35);
  // The panel is hidden without the tween's knowledge: isOpen() has to follow the panel's active
  // state, or the next toggle() would close it instead of opening it.
  panel->setActive(false);
  EXPECT_FALSE(tween->isOpen());
  tween->toggle();
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(panel->localScale.x, 0);
  runSeconds(0.35);
  EXPECT_EQ(panel->localScale.x, 2.0f);
}

}  // namespace
