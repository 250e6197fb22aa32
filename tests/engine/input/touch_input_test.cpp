/*
 * Feeds finger reports to the touch input and checks what it shows after the next beginFrame().
 * Reports of fingers going down, moving and lifting only wait until that call, which turns them
 * into phases and movements that then hold for the whole frame. Finger 0 doubles as the pointer.
 * An ended or cancelled touch is shown for one frame and is gone in the next. In the engine test,
 * frame() takes the place of beginFrame().
 */
#include "engine/input/touch_input.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace engine {
namespace {

TEST(TouchInput, AFingerBeginsMovesRestsAndEndsOverFrames) {
  TouchInput input;
  input.fingerDown(0, {100, 200});
  input.beginFrame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.touch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input.touch(0).deltaPosition, (Vec2{0, 0}));
  EXPECT_TRUE(input.pointerWentDown());
  EXPECT_TRUE(input.pointerHeld());

  input.fingerMove(0, {110, 195});
  input.beginFrame();
  EXPECT_EQ(input.touch(0).phase, TouchPhase::Moved);
  // Movement since the last frame: 110 - 100 = 10 and 195 - 200 = -5.
  EXPECT_EQ(input.touch(0).deltaPosition, (Vec2{10, -5}));
  EXPECT_FALSE(input.pointerWentDown());
  EXPECT_TRUE(input.pointerHeld());

  input.beginFrame();
  EXPECT_EQ(input.touch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(input.touch(0).deltaPosition, (Vec2{0, 0}));

  input.fingerUp(0);
  input.beginFrame();
  EXPECT_EQ(input.touch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(input.pointerWentUp());
  EXPECT_FALSE(input.pointerHeld());
  // The lift carries no position, so the pointer stays where the last move left it.
  EXPECT_EQ(input.pointerPosition(), (Vec2{110, 195}));

  input.beginFrame();
  EXPECT_EQ(input.touchCount(), 0);
  EXPECT_FALSE(input.pointerWentUp());
}

TEST(TouchInput, ATapBetweenTwoFramesIsNotLost) {
  TouchInput input;
  input.fingerDown(0, {5, 5});
  input.fingerUp(0);
  input.beginFrame();
  ASSERT_EQ(input.touchCount(), 1);
  // Both reports came before this frame, yet only the press shows now. The lift is held back one
  // frame, so code that looks once a frame sees both.
  EXPECT_TRUE(input.pointerWentDown());
  input.beginFrame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_TRUE(input.pointerWentUp());
  input.beginFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST(TouchInput, TwoFingersKeepTheirOrderAndOnlyFingerZeroIsThePointer) {
  TouchInput input;
  input.fingerDown(1, {300, 300});
  input.beginFrame();
  EXPECT_FALSE(input.pointerWentDown());
  input.fingerDown(0, {100, 100});
  input.fingerMove(1, {320, 300});
  input.beginFrame();
  ASSERT_EQ(input.touchCount(), 2);
  // Touches are indexed in the order the fingers went down, not by finger id, so finger 1 keeps
  // index 0.
  EXPECT_EQ(input.touch(0).fingerId, 1);
  EXPECT_EQ(input.touch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(input.touch(1).fingerId, 0);
  EXPECT_TRUE(input.pointerWentDown());

  input.cancelAll();
  input.beginFrame();
  EXPECT_EQ(input.touch(0).phase, TouchPhase::Canceled);
  EXPECT_EQ(input.touch(1).phase, TouchPhase::Canceled);
  input.beginFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST(TouchInput, ReportsForAFingerThatIsNotDownAreIgnored) {
  TouchInput input;
  input.fingerMove(3, {1, 1});
  input.fingerUp(3);
  input.beginFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST(TouchInput, TheEngineShowsEveryComponentTheSameTouchesForAWholeFrame) {
  Engine engine;
  engine.touchInput().fingerDown(0, {540, 960});
  engine.frame();
  EXPECT_TRUE(engine.touchInput().pointerWentDown());
  // Reports made during a frame show only in the next one.
  engine.touchInput().fingerMove(0, {560, 960});
  EXPECT_EQ(engine.touchInput().touch(0).phase, TouchPhase::Began);
  engine.frame();
  // 560 - 540 = 20: the move reported after the first frame arrives here in full.
  EXPECT_EQ(engine.touchInput().touch(0).deltaPosition, (Vec2{20, 0}));
  EXPECT_EQ(engine.screen().width, 1080);
  EXPECT_EQ(engine.screen().height, 1920);
}

}  // namespace
}  // namespace engine
