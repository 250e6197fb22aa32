/*
 * Checks when routines start, resume and end, measured in frame numbers. The fixture supplies an
 * engine with two objects, and the routines write "what@frame" entries into its steps, so one list
 * shows both order and timing. A routine runs inside startRoutine up to its first unfinished wait,
 * and the frames driven afterwards resume it. The later tests end routines early by hiding,
 * destroying or throwing, and check the handle, the log or the scheduler's count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "tests/engine/core/probe.h"
#include "tests/support/frame_driver.h"

using namespace engine;
using coretest::Flag;
using coretest::Marker;
using testing::ElementsAre;

namespace {

// Its members are public because the routine lambdas receive a RoutineTest pointer and call note
// through it.
class RoutineTest : public testing::Test {
 public:
  void SetUp() override {
    Log::instance().clear();
    engine.registerScene(0, "Scan", [&](Scene& s) {
      owner = &s.createObject("Owner").addComponent<Marker>();
      other = &s.createObject("Other").addComponent<Marker>();
    });
    // No frame has run yet at this point, so a routine started right after SetUp records frame 0.
    engine.loadSceneNow(0);
  }
  // The frame numbers at which each step of a routine ran.
  std::vector<std::string> steps;
  void note(const std::string& what) {
    steps.push_back(what + "@" + std::to_string(engine.frameCount()));
  }

  // Declared after steps and therefore destroyed before it, so the list outlives the engine and
  // its routines.
  Engine engine;
  Marker* owner = nullptr;
  Marker* other = nullptr;
};

TEST_F(RoutineTest, StartingRunsAtOnceToTheFirstWaitAndNextFrameResumesOneFrameLater) {
  testsupport::runFrames(engine, 3);
  // The lambda captures nothing and takes its data as parameters. Parameters are copied into the
  // coroutine frame, while captures would stay in the temporary lambda, which is gone by the time
  // the routine resumes.
  owner->startRoutine([](RoutineTest* t) -> Routine {
    t->note("begin");
    co_await nextFrame();
    t->note("after next frame");
    co_await nextFrame();
    t->note("end");
  }(this));
  EXPECT_THAT(steps, ElementsAre("begin@3"));
  testsupport::runFrames(engine, 2);
  EXPECT_THAT(steps, ElementsAre("begin@3", "after next frame@4", "end@5"));
}

TEST_F(RoutineTest, SecondsResumeOnTheFirstFrameAtOrPastTheDeadline) {
  // With 1/60 s frames: (seconds, frames after the start frame at which it resumes).
  const std::vector<std::pair<double, int>> cases = {{0.1, 6},  {0.5, 30}, {1.0, 60}, {3.0, 180},
                                                     {0.3, 18}, {0.01, 1}, {0.02, 2}, {0.0, 1}};
  // One engine serves all cases, so each wait begins at a different clock time and rounding is
  // tried at several offsets. For example, 0.02 s is 1.2 frames and resumes after 2, while 0.0 s
  // still costs one frame.
  for (auto [seconds, frames] : cases) {
    std::uint64_t startFrame = engine.frameCount();
    std::uint64_t resumedFrame = 0;
    owner->startRoutine([](double s, Engine* e, std::uint64_t* out) -> Routine {
      co_await waitSeconds(s);
      *out = e->frameCount();
    }(seconds, &engine, &resumedFrame));
    // The two spare frames let a late resume show up as a wrong number. A routine that never
    // resumed would leave 0 in resumedFrame and fail the comparison too.
    testsupport::runFrames(engine, frames + 2);
    EXPECT_EQ(resumedFrame - startFrame, static_cast<std::uint64_t>(frames))
        << seconds << " s started at frame " << startFrame;
  }
}

TEST_F(RoutineTest, SecondsWaitUsesTheClockStepOfTheEngine) {
  // A separate engine with a 0.25 s step, independent of the fixture's. Its times run 0.25, 0.5,
  // 0.75, so the wait ends in frame 3, where 1/60 s steps would need 36 frames.
  Engine slow(std::make_unique<VirtualClock>(0.25));
  Marker* m = nullptr;
  slow.registerScene(0, "S", [&](Scene& s) { m = &s.createObject("M").addComponent<Marker>(); });
  slow.loadSceneNow(0);
  std::uint64_t resumed = 0;
  m->startRoutine([](Engine* e, std::uint64_t* out) -> Routine {
    co_await waitSeconds(0.6);
    *out = e->frameCount();
  }(&slow, &resumed));
  testsupport::runFrames(slow, 5);
  EXPECT_EQ(resumed, 3u);  // 0.75 s is the first frame at or past 0.6 s
}

TEST_F(RoutineTest, PendingWaitEndsInTheFrameTheOperationIsDone) {
  auto flag = std::make_shared<Flag>();
  engine.addPoller([&] {
    // Pollers run before the routine pass, so a flag set in frame 4 is seen by the waiting routine
    // in that same frame.
    if (engine.frameCount() == 4) flag->done = true;
  });
  owner->startRoutine([](RoutineTest* t, std::shared_ptr<Flag> f) -> Routine {
    co_await waitFor(f);
    t->note("done");
    co_await waitFor(f);  // already done: goes on at once
    t->note("again");
  }(this, flag));
  testsupport::runFrames(engine, 6);
  EXPECT_THAT(steps, ElementsAre("done@4", "again@4"));
}

TEST_F(RoutineTest, WaitingForARoutineGoesOnTheMomentItEnds) {
  owner->startRoutine([](RoutineTest* t, Marker* o) -> Routine {
    // This inner routine has no wait, so it finishes inside startRoutine and the handle is already
    // done when it comes back.
    RoutineHandle quick = o->startRoutine([](RoutineTest* t2) -> Routine {
      t2->note("quick");
      co_return;
    }(t));
    co_await waitFor(quick);  // ended already: no frame of delay
    t->note("after quick");
    RoutineHandle slow = o->startRoutine([](RoutineTest* t2) -> Routine {
      // 0.05 s is three frames of 1/60 s. The outer routine goes on in frame 3 as well, without
      // waiting for the next pass.
      co_await waitSeconds(0.05);
      t2->note("slow");
    }(t));
    co_await waitFor(slow);
    t->note("after slow");
  }(this, owner));
  EXPECT_THAT(steps, ElementsAre("quick@0", "after quick@0"));
  testsupport::runFrames(engine, 5);
  EXPECT_THAT(steps, ElementsAre("quick@0", "after quick@0", "slow@3", "after slow@3"));
}

TEST_F(RoutineTest, HidingTheOwnerStopsItsRoutinesForGood) {
  owner->startRoutine([](RoutineTest* t) -> Routine {
    while (true) {
      t->note("tick");
      co_await nextFrame();
    }
  }(this));
  // Belongs to a different object and is still waiting when Owner is hidden after frame 2. Its
  // entry at frame 3 shows that hiding stops the routines of the hidden object alone.
  RoutineHandle elsewhere = other->startRoutine([](RoutineTest* t) -> Routine {
    co_await waitSeconds(0.05);
    t->note("other");
  }(this));
  testsupport::runFrames(engine, 2);
  owner->gameObject().setActive(false);
  testsupport::runFrames(engine, 2);
  // Showing the object again does not revive the loop: no tick follows frame 2.
  owner->gameObject().setActive(true);
  testsupport::runFrames(engine, 2);
  EXPECT_THAT(steps, ElementsAre("tick@0", "tick@1", "tick@2", "other@3"));
  EXPECT_TRUE(elsewhere.isDone());
  // A hidden object cannot start routines.
  owner->gameObject().setActive(false);
  // The refused start still returns a usable handle that reports done, so code waiting on it would
  // not hang.
  RoutineHandle refused = owner->startRoutine([]() -> Routine { co_return; }());
  EXPECT_TRUE(refused.isDone());
  EXPECT_TRUE(Log::instance().contains(
      "Coroutine 'routine' couldn't be started because the game object 'Owner' is inactive!"));
}

TEST_F(RoutineTest, HidingTheParentOrDestroyingTheOwnerStopsRoutines) {
  GameObject* parent = nullptr;
  Marker* child = nullptr;
  engine.registerScene(1, "S", [&](Scene& s) {
    parent = &s.createObject("Parent");
    child = &s.createObject("Child", parent).addComponent<Marker>();
  });
  // This replaces the fixture's scene, so the test works with parent and child and leaves owner
  // and other alone.
  engine.loadSceneNow(1);
  int ticks = 0;
  auto ticker = [](int* n) -> Routine {
    while (true) {
      ++*n;
      co_await nextFrame();
    }
  };
  RoutineHandle h = child->startRoutine(ticker(&ticks));
  testsupport::runFrames(engine, 2);
  parent->setActive(false);
  // Hiding the parent ends the child's routine inside setActive, with no frame needed in between.
  EXPECT_TRUE(h.isDone());
  parent->setActive(true);
  int before = ticks;
  // The counter stands at 3 from the first routine: one tick at the start and one in each of two
  // frames. The new routine makes it 4 at once and 5 in the frame that destroys the object, after
  // which it must not move.
  h = child->startRoutine(ticker(&ticks));
  engine.scene()->destroy(child->gameObject());
  engine.frame();  // destroyed at the end of this frame, after the routine pass
  int atDestruction = ticks;
  testsupport::runFrames(engine, 3);
  EXPECT_EQ(before, 3);
  EXPECT_EQ(ticks, atDestruction);
  EXPECT_TRUE(h.isDone());
}

TEST_F(RoutineTest, ARoutineThatHidesItsOwnObjectEndsAtItsNextWait) {
  owner->startRoutine([](RoutineTest* t, Marker* o) -> Routine {
    // Stopping cannot cut a routine off in the middle of its body. The code up to the next
    // co_await still runs, and the routine is not resumed after that.
    o->gameObject().setActive(false);
    t->note("still running");
    co_await nextFrame();
    t->note("never");
  }(this, owner));
  testsupport::runFrames(engine, 2);
  EXPECT_THAT(steps, ElementsAre("still running@0"));
}

TEST_F(RoutineTest, AFailureEndsOnlyThatRoutineAndIsLogged) {
  owner->startRoutine([](RoutineTest* t) -> Routine {
    co_await nextFrame();
    t->note("bad");
    throw WrongType("type must be number, but is string");
  }(this));
  // Started after the failing routine and resumed in the same pass, so "good@1" shows that the
  // throw did not end the pass.
  owner->startRoutine([](RoutineTest* t) -> Routine {
    for (int i = 0; i < 3; ++i) {
      co_await nextFrame();
      t->note("good");
    }
  }(this));
  testsupport::runFrames(engine, 4);
  EXPECT_THAT(steps, ElementsAre("bad@1", "good@1", "good@2", "good@3"));
  EXPECT_TRUE(Log::instance().contains("WrongType: type must be number, but is string"));
  // Both the failed routine and the finished one must have left the scheduler. The good one ends
  // in frame 3, within the four frames run.
  EXPECT_EQ(engine.scheduler().count(), 0u);
}

}  // namespace
