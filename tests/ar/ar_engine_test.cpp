/*
 * Exercises the AR engine that is attached to an engine::Engine: its lookup, image tracker,
 * camera, target finder and notifications. The tests build the Engine first and the ArEngine on it
 * second, so the AR side is destroyed before the engine it refers to. Where components are needed,
 * a scene is registered and loaded, and its builder hands out pointers to what it created. Backend
 * notifications are queued until a frame runs, so checks stand on both sides of frame(). Destroyed
 * objects and owners are likewise looked at only after a frame.
 */
#include "ar/ar_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "ar/ar_camera.h"
#include "ar/cloud_recognition_service.h"
#include "ar/scripted_ar_backend.h"
#include "ar/trackable_behaviour.h"
#include "engine/core/engine.h"
#include "tests/ar/recorders.h"
#include "tests/support/frame_driver.h"

using namespace ar;
using artest::Trace;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TEST(ArEngine, EachEngineHasItsOwnAndComponentsOutliveIt) {
  engine::Engine first;
  engine::Engine second;
  EXPECT_EQ(ArEngine::of(first), nullptr);
  ArEngine arFirst(first);
  {
    // The inner scope ends this AR engine while its Engine and the loaded scene live on, the
    // reverse of the usual case where both go together.
    ArEngine arSecond(second);
    EXPECT_EQ(ArEngine::of(first), &arFirst);
    EXPECT_EQ(ArEngine::of(second), &arSecond);
    second.registerScene(0, "Scan", [](engine::Scene& s) {
      auto& o = s.createObject("Cloud");
      o.addComponent<CloudRecognitionService>();
      o.addComponent<ArCamera>();
      s.createObject("CloudTarget").addComponent<TrackableBehaviour>();
    });
    second.loadSceneNow(0);
    auto& backend = arSecond.useBackend<ScriptedArBackend>();
    backend.initialize();
    // No frame runs before the scope closes, so this result is still queued when the AR engine is
    // destroyed.
    backend.pushSearchResult({"logo", "id", std::nullopt, 1, ""});
    EXPECT_EQ(ArEngine::of(*second.scene()->find("Cloud")->getComponent<ArCamera>()), &arSecond);
  }
  // The AR engine went first; its queued events are gone, the scene goes on and unloads.
  EXPECT_EQ(ArEngine::of(second), nullptr);
  // Gives a leftover event, or a component still using the destroyed AR engine, the chance to show
  // itself.
  testsupport::runFrames(second, 2);
  auto* service = second.scene()->findFirstComponent<CloudRecognitionService>();
  EXPECT_EQ(service->targetFinder(), nullptr);
  // Unloads the components that were created while the AR engine existed, then builds new ones
  // without any. The new service must cope with that and stay uninitialised.
  second.loadSceneNow(0);
  EXPECT_FALSE(second.scene()->findFirstComponent<CloudRecognitionService>()->isInitialized());
}

TEST(ArEngine, TrackerStartsAndStopsIdempotentlyAndMayBeMissing) {
  engine::Engine engine;
  ArEngine ar(engine);
  ImageTracker* tracker = ar.imageTracker();
  ASSERT_NE(tracker, nullptr);
  EXPECT_TRUE(tracker->isActive());
  EXPECT_EQ(&tracker->imageFinder(), &ar.targetFinder());
  for (int frame = 0; frame < 30; ++frame) tracker->stop();  // a long download
  EXPECT_FALSE(tracker->isActive());
  tracker->start();
  tracker->start();
  EXPECT_TRUE(tracker->isActive());
  // The counters record calls, not changes of state: 30 stops and 2 starts are counted although
  // the tracker changed state only once each way.
  EXPECT_EQ(tracker->stopCalls(), 30);
  EXPECT_EQ(tracker->startCalls(), 2);

  ar.setTrackerMissing(true);
  EXPECT_EQ(ar.imageTracker(), nullptr);
  ar.setTrackerMissing(false);
  // The missing flag only hides the tracker from callers. The same object comes back afterwards,
  // so pointers taken earlier still match.
  EXPECT_EQ(ar.imageTracker(), tracker);
}

TEST(ArEngine, FocusModeIsSetUnlessTheCameraLacksIt) {
  engine::Engine engine;
  ArEngine ar(engine);
  EXPECT_EQ(ar.camera().focusMode(), FocusMode::Normal);
  EXPECT_TRUE(ar.camera().setFocusMode(FocusMode::ContinuousAuto));
  EXPECT_EQ(ar.camera().focusMode(), FocusMode::ContinuousAuto);
  ar.camera().setFocusModeSupported(FocusMode::Macro, false);
  EXPECT_FALSE(ar.camera().setFocusMode(FocusMode::Macro));
  // A refused mode leaves the previous one in force and does not fall back to Normal.
  EXPECT_EQ(ar.camera().focusMode(), FocusMode::ContinuousAuto);
  EXPECT_STREQ(focusModeName(FocusMode::TriggerAuto), "TRIGGER_AUTO");
}

TEST(ArEngine, StartedAndPausedNotificationsArriveInTheEventsPhase) {
  engine::Engine engine;
  ArEngine ar(engine);
  auto& backend = ar.useBackend<ScriptedArBackend>();
  engine::Component* owner = nullptr;
  struct Owner : engine::Component {};
  engine.registerScene(0, "Scan", [&](engine::Scene& s) {
    owner = &s.createObject("InitArCamera").addComponent<Owner>();
  });
  engine.loadSceneNow(0);

  Trace trace;
  ar.registerStartedCallback([&] { trace.push_back("started"); }, owner);
  ar.registerPausedCallback([&](bool p) { trace.push_back(p ? "paused" : "resumed"); }, owner);
  // Registered without an owner, so no component's destruction removes it. The asterisk tells its
  // entries from those of the owned callback.
  ar.registerPausedCallback([&](bool p) { trace.push_back(p ? "paused*" : "resumed*"); });
  backend.start();
  backend.pause(true);
  EXPECT_THAT(trace, IsEmpty());
  engine.frame();
  // The events arrive in the order they were raised, and callbacks for the same event in the order
  // they were registered.
  EXPECT_THAT(trace, ElementsAre("started", "paused", "paused*"));
  EXPECT_TRUE(ar.started());
  EXPECT_TRUE(ar.paused());

  // Registered after the start: told once, in the next events phase.
  trace.clear();
  ar.registerStartedCallback([&] { trace.push_back("late started"); });
  EXPECT_THAT(trace, IsEmpty());
  engine.frame();
  // The second frame would add another entry if the late callback were told more than once.
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("late started"));

  // Callbacks of a destroyed owner are dropped; the others stay.
  engine.scene()->destroy(*owner);
  engine.frame();
  // Cleared after the frame that completes the destruction, so the trace holds only what the
  // resume below produces.
  trace.clear();
  backend.pause(false);
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("resumed*"));
  EXPECT_FALSE(ar.paused());
}

TEST(ArEngine, TrackingAResultNamesTheTrackableAndClearingKeepsTheObjects) {
  engine::Engine engine;
  ArEngine ar(engine);
  engine::GameObject* target = nullptr;
  engine::GameObject* plain = nullptr;
  engine.registerScene(0, "Scan", [&](engine::Scene& s) {
    target = &s.createObject("CloudTarget");
    target->addComponent<TrackableBehaviour>();
    plain = &s.createObject("Plain");
  });
  engine.loadSceneNow(0);
  TargetFinder& finder = ar.targetFinder();

  TrackableBehaviour* trackable = finder.enableTracking({"logo", "id-1", "", 2, ""}, *target);
  ASSERT_NE(trackable, nullptr);
  EXPECT_EQ(trackable->trackableName(), "logo");
  trackable->setStatus(TrackingStatus::Tracked);
  // This object has no TrackableBehaviour, so nothing is tracked: the call returns null and the
  // count stays at 1.
  EXPECT_EQ(finder.enableTracking({"other", "id-2", "", 2, ""}, *plain), nullptr);
  ASSERT_EQ(finder.trackedCount(), 1u);
  EXPECT_EQ(finder.trackedResults()[0].uniqueTargetId, "id-1");

  finder.clearTrackables();
  engine.frame();
  EXPECT_EQ(finder.trackedCount(), 0u);
  EXPECT_EQ(finder.clearCount(), 1);
  EXPECT_EQ(engine.scene()->find("CloudTarget"), target);
  // Clearing empties the finder's own list only. The component keeps its last status and name, so
  // these say nothing about whether the finder still tracks it.
  EXPECT_EQ(trackable->status(), TrackingStatus::Tracked);
  EXPECT_EQ(trackable->trackableName(), "logo");

  finder.enableTracking({"again", "id-3", std::nullopt, 0, ""}, *target);
  // With true the tracked object itself goes as well. The search below includes hidden objects, so
  // the target must be destroyed and not merely deactivated.
  finder.clearTrackables(true);
  engine.frame();
  EXPECT_EQ(engine.scene()->findIncludingHidden("CloudTarget"), nullptr);
}

TEST(ArEngine, TheCameraComponentsEnableFlagReleasesAndReclaimsTheCamera) {
  engine::Engine engine;
  ArEngine ar(engine);
  ArCamera* camera = nullptr;
  engine.registerScene(0, "Scan", [&](engine::Scene& s) {
    camera = &s.createObject("ARCamera").addComponent<ArCamera>();
  });
  engine.loadSceneNow(0);
  EXPECT_EQ(ar.cameraComponent(), camera);
  EXPECT_TRUE(camera->cameraRunning());
  EXPECT_TRUE(ar.camera().isRunning());
  camera->setEnabled(false);
  EXPECT_FALSE(camera->cameraRunning());
  EXPECT_FALSE(ar.camera().isRunning());
  camera->setEnabled(true);
  EXPECT_TRUE(ar.camera().isRunning());
  // Deactivating the object releases the camera just as the component's own flag does, though that
  // flag is still set.
  camera->gameObject().setActive(false);
  EXPECT_FALSE(ar.camera().isRunning());
  // Reactivated first so that the camera is claimed again, and its stopping below is the work of
  // the destruction.
  camera->gameObject().setActive(true);
  engine.scene()->destroy(*camera);
  engine.frame();
  EXPECT_EQ(ar.cameraComponent(), nullptr);
  EXPECT_FALSE(ar.camera().isRunning());
}

}  // namespace
