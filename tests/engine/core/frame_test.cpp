/*
 * Drives whole frames of an engine and checks their order, their handling of failures and their
 * clock. The first test lets pollers, updates, routines, event sources, posted events, destruction
 * and the renderer append to one trace, so a single comparison fixes the sequence. The others run
 * on an engine with no scene loaded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/engine/core/probe.h"
#include "tests/support/frame_driver.h"

using namespace engine;
using coretest::Probe;
using coretest::Trace;
using testing::ElementsAre;

namespace {

TEST(FrameLoop, PhasesRunInOrder) {
  Trace trace;
  Engine engine;
  Probe* probe = nullptr;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    probe = &s.createObject("A").addComponent<Probe>(trace);
    s.createObject("Doomed").addComponent<Probe>(trace);
  });
  engine.loadSceneNow(0);
  engine.frame();
  // Drops the awake, enable and start entries of the first frame, leaving just the repeating
  // phases to compare.
  trace.clear();
  engine.addPoller([&] { trace.push_back("poll"); });
  engine.addEventSource([&] { trace.push_back("ar events"); });
  engine.setRenderer([&] { trace.push_back("render"); });
  probe->startRoutine([](Trace* t) -> Routine {
    co_await nextFrame();
    t->push_back("routine");
  }(&trace));
  engine.post([&] {
    trace.push_back("press");
    engine.scene()->destroy(*engine.scene()->find("Doomed"));
  });
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("poll", "A.update", "Doomed.update", "routine", "ar events",
                                 "press", "Doomed.disable", "Doomed.destroy", "render"));
}

TEST(FrameLoop, AFailingEventEndsOnlyThatEvent) {
  Engine engine;
  Log::instance().clear();
  int delivered = 0;
  // Queued ahead of the counting event, so delivered reaches 1 only if the queue survives the
  // throw.
  engine.post([] { throw std::runtime_error("boom"); }, "press Broken");
  engine.post([&] { ++delivered; });
  engine.frame();
  EXPECT_EQ(delivered, 1);
  EXPECT_TRUE(Log::instance().contains("Exception: boom"));
}

TEST(FrameLoop, VirtualClockAdvancesByItsStep) {
  Engine engine;  // 1/60 s by default
  testsupport::runFrames(engine, 60);
  EXPECT_EQ(engine.frameCount(), 60u);
  EXPECT_DOUBLE_EQ(engine.time(), 1.0);
  EXPECT_DOUBLE_EQ(engine.deltaTime(), 1.0 / 60.0);
  // Half a second is 30 steps of 1/60 s, so the count goes from 60 to 90.
  testsupport::runSeconds(engine, 0.5);
  EXPECT_EQ(engine.frameCount(), 90u);
  EXPECT_TRUE(testsupport::runUntil(engine, [&] { return engine.frameCount() == 95; }));
}

}  // namespace
