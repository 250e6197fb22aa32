/*
 * Drives the cloud recognition service through the scripted backend and checks what its handlers
 * hear and in which order. CloudScene builds an engine whose scene holds a camera, the service
 * with a recording handler beside it, and a probe that marks the frame update in the same trace.
 * Scripted backend calls wait until engine.frame() delivers them, whereas a change of searching is
 * reported inside the call itself. The trace accumulates, so tests clear it between steps to look
 * at one step alone.
 */
#include "ar/cloud_recognition_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "ar/ar_camera.h"
#include "ar/ar_engine.h"
#include "ar/scripted_ar_backend.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/ar/recorders.h"

using namespace ar;
using artest::CloudRecorder;
using artest::Trace;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Notes into the trace, in the frame-update phase, how many entries the trace then has.
class UpdateProbe : public engine::Component {
 public:
  explicit UpdateProbe(Trace& trace) : trace_(trace) {}

 protected:
  // The position of this marker tells the phases apart: an entry behind it was delivered after the
  // component updates of that frame.
  void update() override { trace_.push_back("update"); }

 private:
  Trace& trace_;
};

struct CloudScene {
  // The order of the members matters: the trace comes first so that it outlives the engine whose
  // components refer to it, and the engine comes before the ArEngine built on it.
  Trace trace;
  engine::Engine engine;
  ArEngine ar{engine};
  ScriptedArBackend& backend = ar.useBackend<ScriptedArBackend>();
  CloudRecognitionService* service = nullptr;
  CloudRecorder* handler = nullptr;
  ArCamera* camera = nullptr;
  explicit CloudScene(bool initialize = true) {
    engine.registerScene(0, "Scan", [&](engine::Scene& s) {
      camera = &s.createObject("ARCamera").addComponent<ArCamera>();
      auto& cloud = s.createObject("CloudRecognition");
      // The service goes on the object before the recorder, because the recorder looks for it on
      // its own object when it awakes and stays unregistered if it finds none.
      service = &cloud.addComponent<CloudRecognitionService>();
      handler = &cloud.addComponent<CloudRecorder>(trace);
      s.createObject("Probe").addComponent<UpdateProbe>(trace);
    });
    engine.loadSceneNow(0);
    // Uses up one frame to deliver the initialisation, then drops the entries of that frame
    // ("update", "initialized"), so that a test starts with an empty trace. With false the test
    // scripts the initialisation itself.
    if (initialize) {
      backend.initialize();
      engine.frame();
      trace.clear();
    }
  }
  // Takes the id first, whereas SearchResult starts with the name, hence the swap in the braces.
  // The default rating of 3 is within range and comes through unchanged.
  static SearchResult result(std::string id, std::string name, int rating = 3) {
    return SearchResult{std::move(name), std::move(id), std::nullopt, rating, "0x1"};
  }
};

TEST(CloudRecognitionService, InitialisationArrivesInTheEventsPhaseAndReachesLateHandlers) {
  CloudScene scene(false);
  scene.backend.initialize();
  // The scripted call is only queued; the service's own flag turns when the frame delivers it.
  EXPECT_FALSE(scene.service->isInitialized());
  scene.engine.frame();
  EXPECT_THAT(scene.trace, ElementsAre("update", "initialized"));
  EXPECT_TRUE(scene.service->isInitialized());
  EXPECT_EQ(scene.handler->finder, &scene.ar.targetFinder());
  EXPECT_EQ(scene.service->targetFinder(), &scene.ar.targetFinder());

  // A handler registered later is told at once; a second initialisation changes nothing.
  Trace late;
  // The recorder registers itself as it is created, which makes the explicit registration below
  // the duplicate: the count is 2, the scene's handler and this one.
  auto& second = scene.service->gameObject().addComponent<CloudRecorder>(late);
  EXPECT_THAT(late, ElementsAre("initialized"));
  scene.service->registerEventHandler(second);  // twice: nothing more
  EXPECT_EQ(scene.service->handlerCount(), 2u);
  scene.backend.initialize();
  scene.engine.frame();
  EXPECT_THAT(late, ElementsAre("initialized"));

  // The service of a scene loaded later starts initialised; its handler, registering at
  // creation, is told at once.
  scene.trace.clear();
  // Loading runs the scene's setup again, so scene.service, scene.handler and scene.camera now
  // point at the new objects. The new recorder writes to the same scene.trace, while `late`
  // belongs to the earlier one.
  scene.engine.loadSceneNow(0);
  EXPECT_TRUE(scene.service->isInitialized());
  EXPECT_THAT(scene.trace, ElementsAre("initialized"));

  scene.backend.initError("no network");
  scene.backend.updateError("request timed out");
  scene.trace.clear();
  scene.engine.frame();
  EXPECT_EQ(scene.ar.cloudService(), scene.service);
  EXPECT_THAT(scene.trace,
              ElementsAre("update", "init error no network", "update error request timed out"));
}

TEST(CloudRecognitionService, EverySetOfSearchingReportsTheStateChange) {
  CloudScene scene;
  EXPECT_TRUE(scene.service->searching());
  // No frame runs in this test: each call reports before it returns, and the repeated false is
  // reported although the value stays the same.
  scene.service->setSearching(false);
  scene.service->setSearching(false);
  EXPECT_FALSE(scene.service->searching());
  scene.service->setSearching(true);
  EXPECT_THAT(scene.trace, ElementsAre("searching off", "searching off", "searching on"));
}

TEST(CloudRecognitionService, ResultArrivesInTheEventsPhaseOfTheNextFrame) {
  CloudScene scene;
  scene.backend.pushSearchResult(CloudScene::result("id-1", "logo", 9));
  EXPECT_THAT(scene.trace, IsEmpty());
  scene.engine.frame();
  // After the frame updates; the out-of-range rating is clamped.
  EXPECT_THAT(scene.trace, ElementsAre("update", "result id-1 logo 5"));
}

TEST(CloudRecognitionService, ResultsAreDroppedWhileRecognitionDoesNotRun) {
  struct Case {
    const char* name;
    std::function<void(CloudScene&)> stop;
    std::function<void(CloudScene&)> resume;
  };
  // Each name is also the end of the log message expected below, so it has to match the service's
  // wording exactly. Each resume undoes its own stop and nothing else.
  const Case cases[] = {
      {"searching is paused", [](CloudScene& s) { s.service->setSearching(false); },
       [](CloudScene& s) { s.service->setSearching(true); }},
      {"the image tracker is stopped", [](CloudScene& s) { s.ar.imageTracker()->stop(); },
       [](CloudScene& s) { s.ar.imageTracker()->start(); }},
      {"there is no image tracker", [](CloudScene& s) { s.ar.setTrackerMissing(true); },
       [](CloudScene& s) { s.ar.setTrackerMissing(false); }},
      {"the app is paused", [](CloudScene& s) { s.ar.notifyPaused(true); },
       [](CloudScene& s) { s.ar.notifyPaused(false); }},
      {"the AR camera is off", [](CloudScene& s) { s.camera->setEnabled(false); },
       [](CloudScene& s) { s.camera->setEnabled(true); }},
      {"the cloud recognition service is disabled",
       [](CloudScene& s) { s.service->setEnabled(false); },
       [](CloudScene& s) { s.service->setEnabled(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloudScene scene;
    c.stop(scene);
    // Stopping can leave an entry of its own, such as "searching off" in the first case, and so
    // can resuming; both are cleared before the frame under test.
    scene.trace.clear();
    scene.backend.pushSearchResult(CloudScene::result("id-1", "logo"));
    scene.engine.frame();
    EXPECT_THAT(scene.trace, ElementsAre("update"));
    EXPECT_TRUE(engine::Log::instance().contains(std::string("AR: search result 'logo' dropped: ") +
                                                 c.name));
    c.resume(scene);
    scene.trace.clear();
    // A new id shows that the dropped result is gone for good: had id-1 been held back, it would
    // turn up in this frame too.
    scene.backend.pushSearchResult(CloudScene::result("id-2", "logo"));
    scene.engine.frame();
    EXPECT_THAT(scene.trace, ElementsAre("update", "result id-2 logo 3"));
  }

  // Without an initialisation the result is dropped as well, though everything else is running.
  CloudScene uninitialised(false);
  uninitialised.backend.pushSearchResult(CloudScene::result("id-1", "logo"));
  uninitialised.engine.frame();
  EXPECT_THAT(uninitialised.trace, ElementsAre("update"));
}

TEST(CloudRecognitionService, AHandlerThatPausesSearchingStopsTheResultsBehindIt) {
  CloudScene scene;
  // Has no awake() of its own, so the test registers it by hand, behind the recorder that
  // registered at creation. The recorder therefore notes id-1 before this handler turns searching
  // off, and id-2, queued before the frame began, is still dropped.
  struct Pauser : engine::Component, CloudRecoEventHandler {
    CloudRecognitionService* service = nullptr;
    void onNewSearchResult(const SearchResult&) override { service->setSearching(false); }
  };
  auto& pauser = scene.service->gameObject().addComponent<Pauser>();
  pauser.service = scene.service;
  scene.service->registerEventHandler(pauser);
  scene.backend.pushSearchResult(CloudScene::result("id-1", "first"));
  scene.backend.pushSearchResult(CloudScene::result("id-2", "second"));
  scene.engine.frame();
  EXPECT_THAT(scene.trace, ElementsAre("update", "result id-1 first 3", "searching off"));
}

}  // namespace
