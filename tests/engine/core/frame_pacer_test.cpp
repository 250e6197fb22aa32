// The frame pacer of real hosts: frames a period apart at the least, the wait spent in the waiter
// (asked only for time that is left), late frames due at once.
#include "engine/core/frame_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using engine::FramePacer;
using Clock = FramePacer::Clock;

TEST(FramePacer, FramesComeAPeriodApartAndTheWaiterIsAskedOnlyForTimeLeft) {
  // A waiter that wakes early (as on web activity) half the time, and one that sleeps through.
  for (bool wakesEarly : {true, false}) {
    std::vector<Clock::duration> asked;
    // A period long enough that a loaded machine's late wake-ups do not skip the waits.
    FramePacer pacer(20, [&](Clock::duration limit) {
      asked.push_back(limit);
      std::this_thread::sleep_for(wakesEarly && asked.size() % 2 == 1 ? limit / 4 : limit);
      return false;
    });
    pacer.waitForNextFrame();  // the first frame is due at once
    EXPECT_TRUE(asked.empty());
    for (int i = 0; i < 4; ++i) {
      const auto due = pacer.deadline();
      pacer.waitForNextFrame();
      EXPECT_GE(Clock::now(), due) << i;  // never before its deadline, also when woken early
      EXPECT_GE(pacer.deadline() - due, pacer.period());  // the beat goes on (or restarts late)
    }
    ASSERT_FALSE(asked.empty());
    for (auto limit : asked) {
      EXPECT_GT(limit.count(), 0);
      EXPECT_LE(limit, pacer.period());
    }
    if (wakesEarly) {
      EXPECT_GT(asked.size(), 4u);  // woken early, it was asked again
    }
  }
}

TEST(FramePacer, AFrameThatRanLongMakesTheNextOneDueAtOnceWithoutABurst) {
  int waits = 0;
  FramePacer pacer(20, [&](Clock::duration limit) {  // room for a loaded machine's wake-ups
    ++waits;
    std::this_thread::sleep_for(limit);
    return false;
  });
  pacer.waitForNextFrame();
  std::this_thread::sleep_for(3 * pacer.period());  // a long frame
  pacer.waitForNextFrame();
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(pacer.lateFrames(), 1u);
  // The beat starts again from the late frame: the next one waits again.
  pacer.waitForNextFrame();
  EXPECT_GT(waits, 0);
  EXPECT_EQ(pacer.lateFrames(), 1u);
}

TEST(FramePacer, AFinishedOperationBringsTheNextFrameAtOnceAndTheBeatStartsFromIt) {
  // The waiter reports a reply on its second wait of the frame.
  int waits = 0;
  // A long period and short waits, so a loaded machine cannot make the frame late by itself.
  FramePacer pacer(5, [&](Clock::duration) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    return ++waits == 2;
  });
  pacer.waitForNextFrame();
  const auto due = pacer.deadline();
  pacer.waitForNextFrame();
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(pacer.earlyFrames(), 1u);
  // The next frame is a whole period after the early one, which came before its deadline.
  const auto next = pacer.deadline();
  EXPECT_LT(next - pacer.period(), due);
  pacer.waitForNextFrame();
  EXPECT_GE(Clock::now(), next);
  EXPECT_EQ(pacer.earlyFrames(), 1u);
}

}  // namespace
