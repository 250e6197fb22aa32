/*
 * Checks how a trackable tells its handlers about status changes, both when the status is set
 * directly and when the scripted backend sets it. TargetScene provides one target object with a
 * trackable and no handler; each test adds StatusRecorders and registers them. A direct setStatus
 * reports before it returns, while a status scripted on the backend waits for engine.frame().
 * Registering already writes one entry, which is why most tests clear the trace before the part
 * they look at.
 */
#include "ar/trackable_behaviour.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ar/ar_engine.h"
#include "ar/scripted_ar_backend.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/ar/recorders.h"

using namespace ar;
using artest::StatusRecorder;
using artest::Trace;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

struct TargetScene {
  engine::Engine engine;
  ArEngine ar{engine};
  // The backend is created by the ArEngine, which itself needs the engine, so these three members
  // keep this order.
  ScriptedArBackend& backend = ar.useBackend<ScriptedArBackend>();
  TrackableBehaviour* trackable = nullptr;
  engine::GameObject* target = nullptr;
  TargetScene() {
    engine.registerScene(0, "Scan", [&](engine::Scene& s) {
      target = &s.createObject("CloudTarget");
      trackable = &target->addComponent<TrackableBehaviour>();
    });
    engine.loadSceneNow(0);
  }
};

TEST(TrackableBehaviour, RegistrationDeliversExactlyOneChangeFromNoPoseToTheCurrentStatus) {
  for (auto current : {TrackingStatus::NoPose, TrackingStatus::Limited, TrackingStatus::Tracked}) {
    TargetScene scene;
    // Set before there is a handler, so the only entry can come from the registration.
    scene.trackable->setStatus(current);
    Trace trace;
    auto& handler = scene.target->addComponent<StatusRecorder>(trace);
    scene.trackable->registerTrackableEventHandler(handler);
    scene.trackable->registerTrackableEventHandler(handler);  // twice: nothing more
    // The previous status is given as NO_POSE whatever came before, so a trackable without a pose
    // reports "h:NO_POSE>NO_POSE" rather than staying silent.
    EXPECT_THAT(trace, ElementsAre(std::string("h:NO_POSE>") + statusName(current)));
    EXPECT_EQ(scene.trackable->handlerCount(), 1u);
  }
}

TEST(TrackableBehaviour, ReportsEachStatusChangeWithPreviousAndNewLimitedIncluded) {
  TargetScene scene;
  Trace trace;
  auto& handler = scene.target->addComponent<StatusRecorder>(trace);
  scene.trackable->registerTrackableEventHandler(handler);
  trace.clear();

  scene.trackable->setStatus(TrackingStatus::Detected);
  scene.trackable->setStatus(TrackingStatus::Tracked);
  // Only the detail differs here: it is stored, as the next line reads back, but handlers are not
  // called, so the trace goes straight from TRACKED to LIMITED.
  scene.trackable->setStatus(TrackingStatus::Tracked, StatusDetail::ExcessiveMotion);  // same
  EXPECT_EQ(scene.trackable->statusDetail(), StatusDetail::ExcessiveMotion);
  scene.trackable->setStatus(TrackingStatus::Limited, StatusDetail::InsufficientFeatures);
  scene.trackable->setStatus(TrackingStatus::ExtendedTracked);
  scene.trackable->setStatus(TrackingStatus::NoPose);
  EXPECT_THAT(trace, ElementsAre("h:NO_POSE>DETECTED", "h:DETECTED>TRACKED", "h:TRACKED>LIMITED",
                                 "h:LIMITED>EXTENDED_TRACKED", "h:EXTENDED_TRACKED>NO_POSE"));
  // The last call gave no detail, and without a pose it reads NotObserved.
  EXPECT_EQ(scene.trackable->statusDetail(), StatusDetail::NotObserved);

  EXPECT_TRUE(scene.trackable->unregisterTrackableEventHandler(handler));
  // The return value says whether the handler was registered, so the second removal gives false.
  // The trace then stays at the five entries from above.
  EXPECT_FALSE(scene.trackable->unregisterTrackableEventHandler(handler));
  scene.trackable->setStatus(TrackingStatus::Tracked);
  EXPECT_EQ(trace.size(), 5u);
}

TEST(TrackableBehaviour, HandlersMayUnregisterDuringDeliveryAndDestroyedOnesAreSkipped) {
  TargetScene scene;
  Trace trace;
  auto& a = scene.target->addComponent<StatusRecorder>(trace, "a");
  auto& b = scene.target->addComponent<StatusRecorder>(trace, "b");
  auto& c = scene.target->addComponent<StatusRecorder>(trace, "c");
  // Handlers are called in the order of registration, which puts b and c behind a in the delivery
  // below.
  for (auto* h : {&a, &b, &c}) scene.trackable->registerTrackableEventHandler(*h);
  // a takes itself and b off while the change is being delivered.
  a.onChange = [&] {
    // Removing b must take effect within the running delivery, and the two removals must not make
    // it lose its place: c is still called.
    scene.trackable->unregisterTrackableEventHandler(a);
    scene.trackable->unregisterTrackableEventHandler(b);
  };
  trace.clear();
  scene.trackable->setStatus(TrackingStatus::Tracked);
  EXPECT_THAT(trace, ElementsAre("a:NO_POSE>TRACKED", "c:NO_POSE>TRACKED"));

  // c is destroyed without unregistering: it is never called again.
  scene.engine.scene()->destroy(c);
  scene.engine.frame();
  trace.clear();
  scene.trackable->setStatus(TrackingStatus::NoPose);
  EXPECT_THAT(trace, IsEmpty());
  // a and b left during the callback and c by its destruction; a destroyed handler no longer
  // counts.
  EXPECT_EQ(scene.trackable->handlerCount(), 0u);
}

TEST(TrackableBehaviour, ScriptedStatusArrivesInTheNextEventsPhaseByObjectName) {
  TargetScene scene;
  Trace trace;
  auto& handler = scene.target->addComponent<StatusRecorder>(trace);
  scene.trackable->registerTrackableEventHandler(handler);
  trace.clear();
  scene.target->setActive(false);  // hidden targets are still addressed by name

  // The backend accepts an object's name or the trackable itself, and both kinds share one queue:
  // the frame delivers Tracked and then Limited, each as a change of its own.
  scene.backend.setStatus("CloudTarget", TrackingStatus::Tracked);
  scene.backend.setStatus(*scene.trackable, TrackingStatus::Limited, StatusDetail::Relocalizing);
  // A name that matches nothing leaves a log message and does not disturb the changes queued
  // before it.
  scene.backend.setStatus("NoSuchObject", TrackingStatus::Tracked);
  EXPECT_THAT(trace, IsEmpty());
  scene.engine.frame();
  EXPECT_THAT(trace, ElementsAre("h:NO_POSE>TRACKED", "h:TRACKED>LIMITED"));
  EXPECT_EQ(scene.trackable->statusDetail(), StatusDetail::Relocalizing);
  EXPECT_TRUE(
      engine::Log::instance().contains("AR: no trackable on an object named 'NoSuchObject'"));
}

TEST(TrackingStatus, NamesReadBackInEitherCase) {
  // Each status has to survive the trip through its name and back; an unknown name such as "lost"
  // gives nullopt rather than some default status.
  for (auto s : {TrackingStatus::NoPose, TrackingStatus::Limited, TrackingStatus::Detected,
                 TrackingStatus::Tracked, TrackingStatus::ExtendedTracked})
    EXPECT_EQ(parseTrackingStatus(statusName(s)), s);
  EXPECT_EQ(parseTrackingStatus("extended_tracked"), TrackingStatus::ExtendedTracked);
  EXPECT_EQ(parseTrackingStatus("no_pose"), TrackingStatus::NoPose);
  EXPECT_EQ(parseTrackingStatus("lost"), std::nullopt);
  EXPECT_STREQ(statusDetailName(StatusDetail::InsufficientFeatures), "INSUFFICIENT_FEATURES");
  EXPECT_EQ(parseStatusDetail("not_observed"), StatusDetail::NotObserved);
  // Limited does not count as found, although handlers do hear of it as a status of its own.
  EXPECT_FALSE(isFound(TrackingStatus::Limited));
  EXPECT_TRUE(isFound(TrackingStatus::ExtendedTracked));
}

}  // namespace
