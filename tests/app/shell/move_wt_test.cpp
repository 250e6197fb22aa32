// Swipe recognition on the walkthrough: the direction of a pointer's movement from down to up.
#include "app/shell/move_wt.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/app/shell/shell_app.h"

namespace {

using shelltest::ShellApp;

struct SwipeCase {
  float dx, dy;  // pixels, y upward
  std::vector<std::string> lines;
};

TEST(Swipes, EachMovementReportsTheDirectionsWithinThirtyDegreesOfAnAxis) {
  const SwipeCase kCases[] = {
      {0, 300, {"up swipe"}},
      {0, -300, {"down swipe"}},
      {-300, 0, {"left swipe"}},
      {300, 0, {"right swipe"}},
      {40, 90, {"up swipe"}},  // (0.4, 0.9) before normalising
      {200, 200, {}},          // 45 degrees: about 0.71 each
      {-200, -200, {}},
      {100, 170, {}},              // just over 30 degrees off the vertical axis (x 0.507)
      {0, 0, {}},                  // a tap without movement
      {-170, 98, {"left swipe"}},  // just under 30 degrees off the horizontal axis (y 0.499)
  };
  ShellApp app;
  app.open(scenes::kArScanningSceneIndex);
  auto& touches = app.runtime.touchInput();
  for (const SwipeCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
    engine::Log::instance().clear();
    touches.fingerDown(0, {500, 800});
    app.runtime.frame();
    touches.fingerMove(0, {500 + c.dx, 800 + c.dy});
    app.runtime.frame();
    touches.fingerUp(0);
    app.runtime.frame();
    std::vector<std::string> got;
    for (const auto& line : engine::Log::instance().lines())
      if (line.message.ends_with(" swipe")) got.push_back(line.message);
    EXPECT_EQ(got, c.lines);
    const auto& move = app.component<app::MoveWT>("walkTrought");
    EXPECT_EQ(move.firstPressPos, (engine::Vec2{500, 800}));
    EXPECT_EQ(move.secondPressPos, (engine::Vec2{500 + c.dx, 800 + c.dy}));
  }
}

}  // namespace
