// The frame pacer of real hosts: frames a period apart at the least, the wait spent in the waiter
// (asked only for time that is left), late frames due at once.
#include "engine/core/frame_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "tests/engine/core/probe.h"

namespace {

using engine::FramePacer;
using engine::PacedClock;
using Clock = FramePacer::Clock;

// Sleeps the time asked for and then some, as a loaded machine's thread wakes late.
FramePacer::Waiter jitteryWaiter(std::chrono::microseconds mostExtra) {
  return [mostExtra, random = std::minstd_rand(7)](Clock::duration limit) mutable {
    std::this_thread::sleep_for(limit + std::chrono::microseconds(random() % mostExtra.count()));
    return false;
  };
}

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

TEST(PacedClock, FramesOnTheBeatArePeriodsApartHoweverLateTheThreadWokeAndUnpacedOnesReadNow) {
  FramePacer pacer(20, jitteryWaiter(std::chrono::milliseconds(4)));
  PacedClock clock(pacer);
  const double period = std::chrono::duration<double>(pacer.period()).count();
  pacer.waitForNextFrame();
  clock.advance();
  for (int i = 0; i < 5; ++i) {
    const double before = clock.time();
    const auto late = pacer.lateFrames();
    pacer.waitForNextFrame();
    clock.advance();
    // A frame that came late (a loaded machine may make one) starts a new beat, later still.
    // Beats are whole periods of the steady clock's nanoseconds apart; the clock's times are
    // doubles of seconds since its start, so their difference is exact only to the rounding of
    // those times (a few 1e-17 s at a quarter of a second), not to four units of the period's last
    // place: compared to a nanosecond, far below the waiter's 4 ms of jitter.
    if (pacer.lateFrames() == late)
      EXPECT_NEAR(clock.time() - before, period, 1e-9) << i;
    else
      EXPECT_GT(clock.time() - before, period) << i;
    EXPECT_DOUBLE_EQ(clock.deltaTime(), clock.time() - before);
  }
  // A frame run without asking the pacer reads the real time, after the last one.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double paced = clock.time();
  clock.advance();
  EXPECT_GT(clock.time(), paced);
  EXPECT_GT(clock.deltaTime(), 0);
}

TEST(PacedClock, AWaitOfSixFramesSecondsEndsOnTheSixthFrameOfTheBeat) {
  // 0.1 s at 60 Hz: a frame deadline exactly, where the thread's wake-up jitter used to decide
  // between the sixth frame and the seventh.
  FramePacer pacer(60, jitteryWaiter(std::chrono::milliseconds(3)));
  engine::Engine engine(std::make_unique<PacedClock>(pacer));
  coretest::Marker* owner = nullptr;
  engine.registerScene(0, "S", [&](engine::Scene& s) {
    owner = &s.createObject("O").addComponent<coretest::Marker>();
  });
  engine.loadSceneNow(0);
  for (int round = 0; round < 3; ++round) {
    std::uint64_t startFrame = 0, endFrame = 0;
    pacer.waitForNextFrame();
    engine.frame();
    owner->startRoutine(
        [](engine::Engine* e, std::uint64_t* start, std::uint64_t* end) -> engine::Routine {
          *start = e->frameCount();
          co_await engine::waitSeconds(0.1);
          *end = e->frameCount();
        }(&engine, &startFrame, &endFrame));
    const auto late = pacer.lateFrames();
    while (endFrame == 0) {
      pacer.waitForNextFrame();
      engine.frame();
    }
    if (pacer.lateFrames() == late) {
      EXPECT_EQ(endFrame - startFrame, 6u) << round;
    }
  }
}

}  // namespace
