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

// A routine that went on earlier in the pass and is stopped by a later one (whatever the later
// one waited for) ends there: it does not go on in the next frame.
TEST_F(SchedulerTest, ARoutineStoppedByALaterOneInThePassEndsThere) {
  for (int kind = 0; kind < 3; ++kind) {
    steps.clear();
    auto flag = std::make_shared<Flag>();
    RoutineHandle early = owner->startRoutine([](SchedulerTest* t) -> Routine {
      while (true) {
        co_await nextFrame();
        t->note("early");
      }
    }(this));
    owner->startRoutine([](SchedulerTest* t, int kind, std::shared_ptr<Flag> flag,
                           RoutineHandle* early) -> Routine {
      if (kind == 0) co_await nextFrame();
      if (kind == 1) co_await waitSeconds(1.0 / 60);
      if (kind == 2) co_await waitFor(flag);
      t->note("stopper");
      t->engine.scheduler().stop(early->id());
    }(this, kind, flag, &early));
    flag->done = true;  // seen in the first frame
    const auto first = engine.frameCount() + 1;
    testsupport::runFrames(engine, 2);
    const auto at = [&](const char* what) { return what + ("@" + std::to_string(first)); };
    EXPECT_THAT(steps, ElementsAre(at("early"), at("stopper"))) << "stopper's wait kind " << kind;
    EXPECT_TRUE(early.isDone());
  }
}

// Routines that go from one kind of wait to another every frame, while some are stopped from
// outside the pass and from inside it and others are started in it: each live routine goes on
// exactly once a frame, in start order (the next-frame list keeps each routine's place as
// routines leave it, come back and end).
struct Switching {
  SchedulerTest* t;
  std::vector<int> log;                // ids of the routines that went on, in order
  std::vector<RoutineHandle> handles;  // by id
  std::vector<std::shared_ptr<Flag>> flags;
  int victim(int frame) const { return frame * 7 % 39 + 1; }

  static Routine loop(Switching* s, int id, std::shared_ptr<Flag> flag) {
    for (int step = 0;; ++step) {
      s->log.push_back(id);
      switch ((id + step) % 3) {
        case 0:
          co_await nextFrame();
          break;
        case 1:
          co_await waitSeconds(1.0 / 60);
          break;
        default:
          flag->done = false;  // the poller finishes it at the start of the next frame
          co_await waitFor(flag);
      }
    }
  }
  void start() {
    const int id = static_cast<int>(handles.size());
    flags.push_back(std::make_shared<Flag>());
    handles.push_back(t->owner->startRoutine(loop(this, id, flags.back())));
  }
  // Id 0: goes first each frame, stops a routine on even frames and starts one on every third.
  static Routine conductor(Switching* s) {
    for (int frame = 1;; ++frame) {
      co_await nextFrame();
      s->log.push_back(0);
      if (frame % 2 == 0) s->t->engine.scheduler().stop(s->handles[s->victim(frame)].id());
      if (frame % 3 == 0) s->start();
    }
  }
};

TEST_F(SchedulerTest, RoutinesSwitchingWaitKindsGoOnOncePerFrameInStartOrder) {
  Switching s{this, {}, {}, {}};
  engine.addPoller([&] {
    for (auto& flag : s.flags)
      if (flag) flag->done = true;
  });
  s.flags.push_back(nullptr);
  s.handles.push_back(owner->startRoutine(Switching::conductor(&s)));
  for (int i = 1; i < 40; ++i) s.start();
  std::vector<int> order;  // the live routines but the conductor, in start order
  for (int i = 1; i < 40; ++i) order.push_back(i);
  for (int frame = 1; frame <= 30; ++frame) {
    s.log.clear();
    engine.frame();
    std::vector<int> expected = {0};
    if (frame % 2 == 0) std::erase(order, s.victim(frame));
    const int started = frame % 3 == 0 ? static_cast<int>(s.handles.size()) - 1 : -1;
    if (started > 0) expected.push_back(started);  // its first step, at once
    for (int id : order) expected.push_back(id);
    if (started > 0) order.push_back(started);
    ASSERT_EQ(s.log, expected) << "frame " << frame;
    if (frame % 5 == 0) {  // stopped between frames, whatever it waits for
      const int id = order[static_cast<std::size_t>(frame) % order.size()];
      engine.scheduler().stop(s.handles[static_cast<std::size_t>(id)].id());
      std::erase(order, id);
    }
  }
  EXPECT_EQ(engine.scheduler().count(), order.size() + 1);
}

}  // namespace
