/*
 * Checks when components receive awake, enable, start, update, disable and destroy. Most tests
 * build a scene from Probe components that append "object.step" to a shared trace, load it at
 * once, then run frames or toggle flags and compare the trace. Clearing the trace between phases
 * matters, because each comparison covers everything written since the last clear. The last tests
 * cover references to missing objects and a component whose update throws.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/core/ref.h"
#include "tests/engine/core/probe.h"
#include "tests/support/frame_driver.h"

using namespace engine;
using coretest::Marker;
using coretest::Probe;
using coretest::Trace;
using testing::ElementsAre;

namespace {

TEST(Lifecycle, LoadRunsEveryCreationStepThenEveryEnableStepInSceneOrder) {
  Trace trace;
  Engine engine;
  // Filled in during A's awake. It can be non-null only if the builder has finished, B included,
  // before the first creation step runs.
  Marker* foundAtCreation = nullptr;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    auto& a = s.createObject("A");
    auto& probe = a.addComponent<Probe>(trace);
    // B comes later in scene order, yet A finds it by type in its creation step.
    probe.onAwake = [&] { foundAtCreation = s.findFirstComponent<Marker>(); };
    auto& b = s.createObject("B");
    b.addComponent<Probe>(trace);
    b.addComponent<Marker>();
    s.createObject("B1", &b).addComponent<Probe>(trace);
  });
  engine.loadSceneNow(0);
  EXPECT_THAT(trace,
              ElementsAre("A.awake", "B.awake", "B1.awake", "A.enable", "B.enable", "B1.enable"));
  ASSERT_NE(foundAtCreation, nullptr);
  EXPECT_EQ(foundAtCreation->gameObject().name(), "B");

  trace.clear();
  // Start is not a separate pass over the scene: in the first frame each component gets start
  // directly before its own first update, so A updates before B has started. The second frame adds
  // updates alone.
  engine.frame();
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("A.start", "A.update", "B.start", "B.update", "B1.start",
                                 "B1.update", "A.update", "B.update", "B1.update"));
}

TEST(Lifecycle, HiddenObjectsWaitForTheirCreationStepUntilShown) {
  Trace trace;
  Engine engine;
  GameObject* panel = nullptr;
  GameObject* child = nullptr;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    panel = &s.createObject("Panel");
    panel->addComponent<Probe>(trace);
    child = &s.createObject("Child", panel);
    child->addComponent<Probe>(trace);
    // Hiding inside the builder comes before the creation steps, so neither probe is awakened by
    // the load. Child keeps its own flag set and is inactive just through Panel.
    panel->setActive(false);
  });
  engine.loadSceneNow(0);
  engine.frame();
  EXPECT_TRUE(trace.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());

  panel->setActive(true);
  // Showing a subtree follows the same two passes as a load: awake for parent and child first,
  // then enable for both.
  EXPECT_THAT(trace, ElementsAre("Panel.awake", "Child.awake", "Panel.enable", "Child.enable"));
  trace.clear();
  panel->setActive(false);
  EXPECT_THAT(trace, ElementsAre("Panel.disable", "Child.disable"));
  trace.clear();
  panel->setActive(true);  // creation runs once only
  EXPECT_THAT(trace, ElementsAre("Panel.enable", "Child.enable"));
}

TEST(Lifecycle, ShowingAChildUnderAHiddenParentKeepsItInactive) {
  Trace trace;
  Engine engine;
  GameObject *parent = nullptr, *child = nullptr;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    parent = &s.createObject("P");
    child = &s.createObject("C", parent);
    child->addComponent<Probe>(trace);
    // Both flags are cleared here. Setting the child's flag alone later changes activeSelf but not
    // activeInHierarchy, so no step runs until the parent is shown as well.
    child->setActive(false);
    parent->setActive(false);
  });
  engine.loadSceneNow(0);
  child->setActive(true);
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(trace.empty());
  parent->setActive(true);
  EXPECT_THAT(trace, ElementsAre("C.awake", "C.enable"));
}

TEST(Lifecycle, DisabledComponentGetsCreationButNoUpdates) {
  Trace trace;
  Engine engine;
  Probe* probe = nullptr;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    probe = &s.createObject("A").addComponent<Probe>(trace);
    // The object stays active while the component is off. Awake depends on the object, whereas
    // enable, start and update wait for the component's own flag.
    probe->setEnabled(false);
  });
  engine.loadSceneNow(0);
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("A.awake"));
  probe->setEnabled(true);
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("A.awake", "A.enable", "A.start", "A.update"));
}

TEST(Lifecycle, ComponentAddedAtRunTimeIsCreatedAtOnceAndUpdatedFromTheNextFrame) {
  Trace trace;
  Engine engine;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    auto& a = s.createObject("A");
    auto& probe = a.addComponent<Probe>(trace);
    probe.onUpdate = [&] {
      // The frame count is already 1 while the first frame's updates run, so this creates Late
      // once, in the middle of the update pass. Late gets awake and enable inside this call, but
      // its start and update come in frame 2.
      if (engine.frameCount() == 1) s.createObject("Late").addComponent<Probe>(trace);
    };
  });
  engine.loadSceneNow(0);
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("A.awake", "A.enable", "A.start", "A.update", "Late.awake",
                                 "Late.enable"));
  trace.clear();
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("A.update", "Late.start", "Late.update"));
}

TEST(Lifecycle, DestructionTakesEffectAtTheEndOfTheFrame) {
  Trace trace;
  Engine engine;
  GameObject* model = nullptr;
  Ref<GameObject> modelRef;
  bool seenLaterInFrame = false;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    auto& killer = s.createObject("Killer");
    auto& k = killer.addComponent<Probe>(trace);
    model = &s.createObject("Model");
    model->addComponent<Probe>(trace);
    s.createObject("Part", model).addComponent<Probe>(trace);
    modelRef = Ref<GameObject>(model);
    auto& watcher = s.createObject("Watcher").addComponent<Probe>(trace);
    k.onUpdate = [&] {
      // Frame 2 is the first one after the trace is cleared. Killer precedes Model in scene order,
      // so Model.update and Part.update appearing afterwards show that a destroy request leaves
      // the rest of the pass untouched.
      if (engine.frameCount() == 2) s.destroy(*model);
    };
    watcher.onUpdate = [&] {
      if (engine.frameCount() == 2) seenLaterInFrame = s.find("Model") != nullptr;
    };
  });
  engine.loadSceneNow(0);
  engine.frame();
  trace.clear();
  engine.frame();
  EXPECT_TRUE(seenLaterInFrame);
  // Destruction goes object by object, parent first: Model gets disable and destroy before Part
  // gets either.
  EXPECT_THAT(trace, ElementsAre("Killer.update", "Model.update", "Part.update", "Watcher.update",
                                 "Model.disable", "Model.destroy", "Part.disable", "Part.destroy"));
  EXPECT_EQ(engine.scene()->find("Model"), nullptr);
  // The raw model pointer must not be used from here on. The Ref notices that its target is gone,
  // tests false, and throws on access.
  EXPECT_FALSE(modelRef);
  EXPECT_THROW(modelRef->name(), NullReference);
  trace.clear();
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("Killer.update", "Watcher.update"));
}

TEST(Lifecycle, RefThatWasNeverSetIsANullReference) {
  Ref<GameObject> unset;
  EXPECT_FALSE(unset);
  // The try block is used instead of EXPECT_THROW so that the message text can be checked too.
  // FAIL covers the case where nothing is thrown.
  try {
    unset->name();
    FAIL();
  } catch (const NullReference& e) {
    EXPECT_STREQ(e.what(), "Object reference not set to an instance of an object.");
  }
}

TEST(Lifecycle, FailureInAStepIsLoggedAndTheFrameGoesOn) {
  Trace trace;
  Engine engine;
  Log::instance().clear();
  engine.registerScene(0, "Scan", [&](Scene& s) {
    auto& bad = s.createObject("Bad").addComponent<Probe>(trace);
    // Probe writes its trace entry before calling onUpdate, so "Bad.update" is recorded even
    // though the step then throws.
    bad.onUpdate = [] { throw MissingKey("AssetJPG"); };
    s.createObject("Good").addComponent<Probe>(trace);
  });
  engine.loadSceneNow(0);
  engine.frame();
  engine.frame();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Good.update"), 2);
  // Two entries after two frames show that a component which threw stays in the update pass. Bad
  // comes before Good, so Good's count shows that the pass continues beyond the failure.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Bad.update"), 2);
  EXPECT_TRUE(
      Log::instance().contains("MissingKey: The given key 'AssetJPG' was not present in the "
                               "dictionary."));
}

}  // namespace
