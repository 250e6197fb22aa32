// The model's touch behaviours on a loaded model: taps that animate, links that open, one finger
// that turns and two that zoom. Fingers go down on the screen points where the parts show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/content/assets_open_links.h"
#include "app/content/zoom_touch.h"
#include "engine/render/collider.h"
#include "tests/app/content/model_screen.h"

using contenttest::ModelScreen;

namespace {

// Ends in a slash so that a part name can be appended directly.
constexpr const char* kBoard = "CloudTarget/model/Model/Stand/";

// Euler angles in degrees that are the same turn, within a thousandth of a degree.
bool sameAngles(engine::Vec3 a, engine::Vec3 b) {
  auto same = [](float x, float y) {
    // The distance is taken modulo a full turn, and the shorter way round counts. For 355 and -5
    // the difference is 360, which leaves 0; for 359.9995 and 0 it is 359.9995, and the other way
    // round is 0.0005, within the limit.
    const double d = std::fmod(std::fabs(static_cast<double>(x) - y), 360.0);
    return std::min(d, 360.0 - d) < 1e-3;
  };
  return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

// The argument is pasted in as raw JSON, so it must be a whole array with its brackets and quotes,
// such as ["Logo2"].
std::string tapSettings(const std::string& names) {
  return R"({"clickAssetBundle": true, "clickThisObjectAndAnimate": {"collidersNames": )" + names +
         R"(}, "mainGameObject": "Stand"})";
}

// The argument is a raw JSON array here too. The collider list is fixed, so the bundle must
// contain parts named Logo1 to Logo4 or the load fails on a name not found.
std::string linkSettings(const std::string& links) {
  return R"({"openUrl": true, "urlToOpen": {"colliders": ["Logo1", "Logo2", "Logo3", "Logo4"], "url": )" +
         links + R"(}, "mainGameObject": "Stand"})";
}

TEST(TouchBehaviours, ATapOnALogoWritesItsNumberIntoValueHalfASecondLater) {
  struct Case {
    const char* board;
    int value;
  };
  // A name that is not "Logo" with a number from 1 to 50 still reacts to the tap, but writes 0.
  const Case cases[] = {{"Logo7", 7}, {"Logo50", 50}, {"Logo51", 0}, {"logo7", 0}, {"Board", 0}};
  for (const Case& c : cases) {
    ModelScreen s;
    // The board under test takes the place of Logo1 in the bundle, so that the name listed in the
    // settings exists.
    s.load(contenttest::standBundle(tapSettings(std::string("[\"") + c.board + "\"]"), 1.0f,
                                    {c.board, "Logo2", "Logo3", "Logo4"}));
    // No case expects 99, so a value still untouched can be told from a written 0.
    s.screen.object("CloudTarget/model/Model/Stand")
        .getComponent<engine::Animator>()
        ->setInteger("Value", 99);
    s.tap(s.pointOf(std::string(kBoard) + c.board));
    // The two waits, 0.4 s and then 0.15 s, bracket the delay of half a second.
    testsupport::runSeconds(s.screen.runtime, 0.4);
    EXPECT_EQ(s.value(), 99) << c.board << ": not before half a second";
    testsupport::runSeconds(s.screen.runtime, 0.15);
    EXPECT_EQ(s.value(), c.value) << c.board;
    EXPECT_EQ(s.logLinesContaining("Nothing"), c.value == 0 ? 1 : 0) << c.board;
  }
}

TEST(TouchBehaviours, OnlyListedCollidersAreTestedAndOnlyPressesCount) {
  ModelScreen s;
  s.load(contenttest::standBundle(tapSettings(R"(["Logo2"])")));
  s.tap(s.pointOf(std::string(kBoard) + "Logo4"));  // not listed
  s.tap(s.pointOf(std::string(kBoard) + "Plain"));  // no collider at all
  s.tap({5, 5});                                    // nothing there
  // Longer than the half-second delay, so a number written by one of the three taps would be
  // visible by now.
  testsupport::runSeconds(s.screen.runtime, 0.6);
  EXPECT_EQ(s.value(), 0);
  // A drag that starts on a listed collider counts as a press at its start.
  const engine::Vec2 on = s.pointOf(std::string(kBoard) + "Logo2");
  // The finger moves 200 pixels away, but the press is judged where it went down, so Logo2 still
  // gives 2.
  s.drag(on, {on.x + 200, on.y}, 5);
  testsupport::runSeconds(s.screen.runtime, 0.6);
  EXPECT_EQ(s.value(), 2);
}

TEST(TouchBehaviours, ATouchOnALinkColliderOpensItsLinkAndDisablesItForTheFrame) {
  struct Case {
    const char* board;
    const char* links;
    const char* opened;  // nullptr: nothing opens
  };
  std::string twenty = "[";
  for (int i = 1; i <= 20; ++i)
    twenty += (i > 1 ? ", " : "") + std::string("\"https://fair.test/") + std::to_string(i) + "\"";
  twenty += "]";
  // The number in the board's name picks the link, counted from 1. Nothing opens when that link is
  // empty or the number is past the end of the list, as for Logo3 with two links. Two cases point
  // into the buffer of twenty, which must not change after this.
  const Case cases[] = {
      {"Logo1", R"(["https://fair.test/1", "https://fair.test/2"])", "https://fair.test/1"},
      {"Logo2", R"(["https://fair.test/1", "https://fair.test/2"])", "https://fair.test/2"},
      {"Logo2", R"(["https://fair.test/1", ""])", nullptr},
      {"Logo3", R"(["https://fair.test/1", "https://fair.test/2"])", nullptr},
      {"Logo20", twenty.c_str(), "https://fair.test/20"},
      {"Logo21", twenty.c_str(), nullptr},
  };
  for (const Case& c : cases) {
    ModelScreen s;
    const std::vector<std::string> boards = {"Logo1", "Logo2", "Logo3", "Logo4"};
    std::vector<std::string> named = boards;
    // The bundle has four boards; Logo20 or Logo21 replaces the fourth one.
    named[3] =
        c.board == std::string("Logo20") || c.board == std::string("Logo21") ? c.board : "Logo4";
    // With Logo4 replaced, linkSettings would list a name that the bundle lacks, so these cases
    // get settings that list just the one board.
    s.load(contenttest::standBundle(
        named[3] == "Logo4" ? linkSettings(c.links)
                            : R"({"openUrl": true, "urlToOpen": {"colliders": [")" + named[3] +
                                  R"("], "url": )" + c.links + R"(}, "mainGameObject": "Stand"})",
        1.0f, named));
    const std::string board = std::string(kBoard) + c.board;
    auto* collider = s.screen.object(board).getComponent<engine::Collider>();
    s.input().fingerDown(0, s.pointOf(board));
    s.screen.runtime.frame();
    // The collider is switched off only when there is a link to open. It is still off when the
    // frame returns, yet the held frames that follow add their own timers.
    EXPECT_EQ(collider->enabled(), c.opened == nullptr) << c.board << " " << c.links;
    testsupport::runFrames(s.screen.runtime, 3);  // held: one more timer a frame
    s.input().fingerUp(0);
    s.screen.runtime.frame();  // the lift frame still has its touch
    EXPECT_TRUE(s.screen.device->openedUrls().empty()) << "not before 0.1 s";
    // Counted from the lift frame, which started the last timer, so that one has run out as well.
    testsupport::runSeconds(s.screen.runtime, 0.12);
    const auto& opened = s.screen.device->openedUrls();
    if (!c.opened) {
      EXPECT_TRUE(opened.empty()) << c.board << " " << c.links;
      continue;
    }
    // One frame with the finger going down, three held and one for the lift make five, and each
    // timer opens the same link.
    ASSERT_EQ(opened.size(), 5u) << c.board << ": one timer for each frame with the touch";
    for (const auto& url : opened) EXPECT_EQ(url, c.opened);
  }
}

TEST(TouchBehaviours, OneFingerTurnsTheMainObjectHalfADegreePerPixel) {
  struct Case {
    const char* axes;
    engine::Vec2 move;
    engine::Vec3 euler;
  };
  // Horizontal movement turns about y and z, vertical movement about x. 10 pixels give 5 degrees;
  // -10 pixels give -5, which reads as 355. A sideways drag with only x enabled changes nothing.
  const Case cases[] = {
      {R"({"x": false, "y": true, "z": false})", {10, 0}, {0, 5, 0}},
      {R"({"x": true, "y": false, "z": false})", {10, 0}, {0, 0, 0}},
      {R"({"x": true, "y": false, "z": false})", {0, 10}, {5, 0, 0}},
      {R"({"x": false, "y": false, "z": true})", {-10, 0}, {0, 0, 355}},
  };
  for (const Case& c : cases) {
    ModelScreen s;
    s.load(contenttest::standBundle(
        std::string(R"({"rotateObjectWhitTouch": true, "touchRotateAxys": )") + c.axes +
        R"(, "mainGameObject": "Stand"})"));
    const engine::Vec2 from{540, 960};
    s.drag(from, {from.x + c.move.x, from.y + c.move.y}, 1);
    const engine::Vec3 got = s.screen.object("CloudTarget/model/Model/Stand").localEulerAngles;
    EXPECT_TRUE(sameAngles(got, c.euler))
        << c.axes << ": " << got.x << " " << got.y << " " << got.z;
  }
  // A drag while a second finger rests on the screen turns nothing.
  ModelScreen s;
  s.load(contenttest::standBundle(
      R"({"rotateObjectWhitTouch": true, "touchRotateAxys": {"x": false, "y": true, "z": false}, "mainGameObject": "Stand"})"));
  // Goes down before the drag starts, so two fingers are on the screen while it moves.
  s.input().fingerDown(1, {100, 100});
  s.drag({540, 960}, {600, 960}, 3);
  EXPECT_EQ(s.screen.object("CloudTarget/model/Model/Stand").localEulerAngles,
            (engine::Vec3{0, 0, 0}));
}

TEST(TouchBehaviours, TwoFingersStepTheScaleByTheZoomSpeedEachFrame) {
  ModelScreen s;
  s.load(contenttest::standBundle(
      R"({"zoomIsActive": true, "zoomSpeed": "0.05", "mainGameObject": "Stand"})"));
  engine::GameObject& stand = s.screen.object("CloudTarget/model/Model/Stand");
  // Places the fingers symmetrically about x = 540, runs one frame and returns the new scale: a
  // distance of 200 puts them at 440 and 640. Only the first call may pass down = true, as the
  // later ones move fingers already on the screen.
  auto step = [&](float distance, bool down) {
    const engine::Vec2 a{540 - distance / 2, 960}, b{540 + distance / 2, 960};
    if (down) {
      s.input().fingerDown(0, a);
      s.input().fingerDown(1, b);
    } else {
      s.input().fingerMove(0, a);
      s.input().fingerMove(1, b);
    }
    s.screen.runtime.frame();
    return stand.localScale.x;
  };
  // The scale goes 1.05, 1.00, 0.95, 1.00: a distance smaller than the last one takes off 0.05,
  // and an equal or larger one adds it. The amount moved does not matter.
  EXPECT_NEAR(step(200, true), 1.05f, 1e-5f) << "the first frame grows: the last distance is 0";
  EXPECT_NEAR(step(150, false), 1.00f, 1e-5f) << "closer: smaller by the step, whatever the size";
  EXPECT_NEAR(step(100, false), 0.95f, 1e-5f);
  EXPECT_NEAR(step(100, false), 1.00f, 1e-5f) << "fingers held still grow it";
  EXPECT_EQ(stand.localScale.y, stand.localScale.x);
  // Holds the distance of the latest frame, against which the next one is compared.
  EXPECT_NEAR(s.model().getComponent<app::ZoomTouch>()->prebDistance, 100, 1e-4);
}

// Unlike a tap behaviour, whose main object must be found or the load is retried, zoom and
// rotation accept an unknown name: each logs one line and the load goes on.
TEST(TouchBehaviours, AGestureWhoseMainObjectIsMissingLogsItAndStaysOff) {
  ModelScreen s;
  s.load(contenttest::standBundle(
      R"({"zoomIsActive": true, "zoomSpeed": 0.05, "rotateObjectWhitTouch": true, "touchRotateAxys": {"x": true, "y": true, "z": true}, "mainGameObject": "Nobody"})"));
  EXPECT_EQ(s.screen.device->quits(), 0) << "the app keeps running";
  EXPECT_EQ(s.logLinesContaining("ZoomTouch: no shown object named 'Nobody' to scale"), 1);
  EXPECT_EQ(s.logLinesContaining("RotateTouch: no shown object named 'Nobody' to turn"), 1);
  EXPECT_EQ(s.logLinesContaining("; retry "), 0) << "no failure of the load";
  // With a main object this drag would turn it, since 60 pixels across alone make 30 degrees about
  // y; the stand has to stay at zero.
  s.drag({540, 960}, {600, 1000}, 3);
  EXPECT_EQ(s.screen.object("CloudTarget/model/Model/Stand").localEulerAngles,
            (engine::Vec3{0, 0, 0}));
  EXPECT_TRUE(s.model().activeSelf());
  s.screen.press("ClickOnScreenToScan");  // the rest of the screen keeps working
  EXPECT_TRUE(s.screen.shown("loaderWaiting"));
}

}  // namespace
