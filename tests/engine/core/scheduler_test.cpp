// The scheduler's lists: routines whose waits of different kinds end in the same frame go on in
// the order they were started, and handles of ended routines stay ended when their slot is reused
// or the engine is gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "tests/engine/core/probe.h"
#include "tests/support/frame_driver.h"

using namespace engine;
using coretest::Flag;
using coretest::Marker;
using testing::ElementsAre;

namespace {

class SchedulerTest : public testing::Test {
 public:
  void SetUp() override {
    engine.registerScene(
        0, "S", [&](Scene& s) { owner = &s.createObject("Owner").addComponent<Marker>(); });
    engine.loadSceneNow(0);
  }
  void note(const std::string& what) {
    steps.push_back(what + "@" + std::to_string(engine.frameCount()));
  }

  Engine engine;
  Marker* owner = nullptr;
  std::vector<std::string> steps;
};

Routine waitThenNote(SchedulerTest* t, std::string name, int kind, std::shared_ptr<Flag> flag,
                     RoutineHandle* other) {
  switch (kind) {
    case 0:
      co_await nextFrame();
      break;
    case 1:
      co_await waitSeconds(1.0 / 60);
      break;
    case 2:
      co_await waitFor(flag);
      break;
    default:
      co_await waitFor(*other);
  }
  t->note(name);
}

TEST_F(SchedulerTest, WaitsOfEveryKindEndingInOneFrameGoOnInStartOrder) {
  auto flag = std::make_shared<Flag>();
  engine.addPoller([&] { flag->done = engine.frameCount() == 1; });
  RoutineHandle stopped = owner->startRoutine([]() -> Routine {
    while (true) co_await nextFrame();
  }());
  // Started in an order that differs from the order of the kinds' lists.
  owner->startRoutine(waitThenNote(this, "pending", 2, flag, nullptr));
  owner->startRoutine(waitThenNote(this, "next frame", 0, flag, nullptr));
  owner->startRoutine(waitThenNote(this, "stopped routine", 3, flag, &stopped));
  owner->startRoutine(waitThenNote(this, "seconds", 1, flag, nullptr));
  owner->startRoutine(waitThenNote(this, "next frame 2", 0, flag, nullptr));
  engine.scheduler().stop(stopped.id());  // its waiter notices at the next pass
  engine.frame();
  EXPECT_THAT(steps, ElementsAre("pending@1", "next frame@1", "stopped routine@1", "seconds@1",
                                 "next frame 2@1"));
  EXPECT_EQ(engine.scheduler().count(), 0u);
}

TEST_F(SchedulerTest, RoutinesStartedDuringTheUpdatePassKeepStartOrderWithOlderOnes) {
  // An older routine that waits frame after frame, and younger ones started by a frame update
  // before the routine pass: next frame the older one still goes first.
  owner->startRoutine([](SchedulerTest* t) -> Routine {
    for (int i = 0; i < 3; ++i) {
      co_await nextFrame();
      t->note("old");
    }
  }(this));
  coretest::Trace trace;
  auto& starter = engine.scene()->createObject("Starter").addComponent<coretest::Probe>(trace);
  starter.onUpdate = [&] {
    if (engine.frameCount() == 1)
      starter.startRoutine([](SchedulerTest* t) -> Routine {
        co_await nextFrame();
        t->note("young");
      }(this));
  };
  testsupport::runFrames(engine, 3);
  EXPECT_THAT(steps, ElementsAre("old@1", "old@2", "young@2", "old@3"));
  engine.scene()->destroy(starter);
  engine.frame();
}

TEST_F(SchedulerTest, HandlesOfEndedRoutinesStayEndedWhenSlotsAreReusedOrTheEngineIsGone) {
  RoutineHandle first = owner->startRoutine([]() -> Routine { co_return; }());
  EXPECT_TRUE(first.isDone());
  // The next routine takes the freed slot; the old handle must not read it as its own.
  RoutineHandle second = owner->startRoutine([]() -> Routine {
    while (true) co_await nextFrame();
  }());
  EXPECT_EQ(first.id().slot, second.id().slot);
  EXPECT_TRUE(first.isDone());
  EXPECT_FALSE(second.isDone());

  RoutineHandle outlives;
  {
    Engine other;
    Marker* m = nullptr;
    other.registerScene(0, "S", [&](Scene& s) { m = &s.createObject("M").addComponent<Marker>(); });
    other.loadSceneNow(0);
    outlives = m->startRoutine([]() -> Routine {
      while (true) co_await waitSeconds(10);
    }());
    EXPECT_FALSE(outlives.isDone());
  }
  EXPECT_TRUE(outlives.isDone());
}

TEST_F(SchedulerTest, ManyRoutinesStartingAndEndingEveryFrameLeaveNothingBehind) {
  int ended = 0;
  auto brief = [](int* n, int frames) -> Routine {
    for (int i = 0; i < frames; ++i) co_await nextFrame();
    ++*n;
  };
  for (int frame = 0; frame < 50; ++frame) {
    for (int i = 0; i < 20; ++i) owner->startRoutine(brief(&ended, i % 4));
    engine.frame();
  }
  testsupport::runFrames(engine, 4);
  EXPECT_EQ(ended, 1000);
  EXPECT_EQ(engine.scheduler().count(), 0u);
}

// The next-frame pass names routines by their frames: a routine stopped by an earlier one in the
// same pass must not run, not even when a routine started right then takes its frame's memory,
// and the new one waits its frame.
TEST_F(SchedulerTest, ARoutineStoppedDuringThePassDoesNotRunAndItsFrameCanBeReusedAtOnce) {
  auto loop = [](SchedulerTest* t, std::string name) -> Routine {
    while (true) {
      co_await nextFrame();
      t->note(name);
    }
  };
  RoutineHandle victims[3];
  owner->startRoutine([](SchedulerTest* t, RoutineHandle* victims, auto loop) -> Routine {
    co_await nextFrame();
    t->note("stopper");
    for (int i = 0; i < 3; ++i) {
      t->engine.scheduler().stop(victims[i].id());
      t->owner->startRoutine(loop(t, "new " + std::to_string(i)));
    }
  }(this, victims, loop));
  for (int i = 0; i < 3; ++i)
    victims[i] = owner->startRoutine(loop(this, "victim " + std::to_string(i)));
  owner->startRoutine(loop(this, "last"));
  testsupport::runFrames(engine, 2);
  EXPECT_THAT(steps, ElementsAre("stopper@1", "last@1", "last@2", "new 0@2", "new 1@2", "new 2@2"));
  for (const auto& victim : victims) EXPECT_TRUE(victim.isDone());
}

}  // namespace
