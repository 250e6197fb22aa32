// The frame pass visits only components that need it, in scene order, and follows components that
// are enabled, disabled, started or destroyed while it runs.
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

// A start step and no frame update.
class StartOnly : public Component {
 public:
  explicit StartOnly(Trace& trace) : trace_(trace) {}

 protected:
  void start() override { trace_.push_back(gameObject().name() + ".start"); }

 private:
  Trace& trace_;
};

// An update declared private, and one inherited from a class in between.
class PrivateUpdate : public Component {
 public:
  explicit PrivateUpdate(Trace& trace) : trace_(trace) {}

 private:
  void update() override { trace_.push_back(gameObject().name() + ".private update"); }
  Trace& trace_;
};
class InheritedUpdate : public Probe {
 public:
  using Probe::Probe;
};

// Classes the frame pass updates in different ways: by name in a run of their own class (Probe,
// Other, Copyable), or through the virtual table (a final class, a private update, a clone).
class Other : public Component {
 public:
  explicit Other(Trace& trace) : trace_(trace) {}
  std::function<void()> onUpdate;

 protected:
  void update() override {
    trace_.push_back(gameObject().name() + ".other update");
    if (onUpdate) onUpdate();
  }

 private:
  Trace& trace_;
};
class Final final : public Component {
 public:
  explicit Final(Trace& trace) : trace_(trace) {}

 protected:
  void update() override { trace_.push_back(gameObject().name() + ".final update"); }

 private:
  Trace& trace_;
};
class Copyable : public Component {
 public:
  explicit Copyable(Trace& trace) : trace_(trace) {}
  std::shared_ptr<Component> clone() const override { return std::make_shared<Copyable>(*this); }

 protected:
  void update() override { trace_.push_back(gameObject().name() + ".copyable update"); }

 private:
  Trace& trace_;
};

TEST(FramePass, OnlyComponentsWithAnUpdateOrAStartOfTheirOwnAreVisited) {
  Trace trace;
  Engine engine;
  engine.registerScene(0, "S", [&](Scene& s) {
    s.createObject("A").addComponent<Probe>(trace);
    s.createObject("B").addComponent<StartOnly>(trace);
    s.createObject("C").addComponent<Marker>();
    s.createObject("D").addComponent<PrivateUpdate>(trace);
    s.createObject("E").addComponent<InheritedUpdate>(trace);
  });
  engine.loadSceneNow(0);
  // C has neither: it is never visited. The others have a start still to run.
  EXPECT_EQ(engine.scene()->framePassCount(), 4u);
  trace.clear();
  testsupport::runFrames(engine, 2);
  // The start of a component without an update runs at its place in scene order.
  EXPECT_THAT(trace, ElementsAre("A.start", "A.update", "B.start", "D.private update", "E.start",
                                 "E.update", "A.update", "D.private update", "E.update"));
  EXPECT_EQ(engine.scene()->framePassCount(), 3u);
}

TEST(FramePass, ChangesDuringThePassTakeEffectAsInSceneOrder) {
  // What A's update does to another component, and what that component does in the frame.
  struct Case {
    const char* what;
    std::function<void(Probe& target)> change;
    bool targetBeforeA;
    bool targetStartsEnabled;
    std::vector<std::string> frame;  // the trace of the frame in which A makes the change
  };
  const std::vector<Case> cases = {
      {"disables a later one",
       [](Probe& t) { t.setEnabled(false); },
       false,
       true,
       {"A.update", "T.disable"}},
      {"enables a later one",
       [](Probe& t) { t.setEnabled(true); },
       false,
       false,
       {"A.update", "T.enable", "T.start", "T.update"}},
      {"enables an earlier one",
       [](Probe& t) { t.setEnabled(true); },
       true,
       false,
       {"A.update", "T.enable"}},
      {"hides a later one",
       [](Probe& t) { t.gameObject().setActive(false); },
       false,
       true,
       {"A.update", "T.disable"}},
      {"destroys a later one",
       [](Probe& t) { t.scene().destroy(t); },
       false,
       true,
       {"A.update", "T.update", "T.disable", "T.destroy"}},
  };
  for (const auto& c : cases) {
    Trace trace;
    Engine engine;
    Probe* a = nullptr;
    Probe* target = nullptr;
    engine.registerScene(0, "S", [&](Scene& s) {
      if (c.targetBeforeA) target = &s.createObject("T").addComponent<Probe>(trace);
      a = &s.createObject("A").addComponent<Probe>(trace);
      if (!c.targetBeforeA) target = &s.createObject("T").addComponent<Probe>(trace);
      if (!c.targetStartsEnabled) target->setEnabled(false);
    });
    engine.loadSceneNow(0);
    engine.frame();
    trace.clear();
    a->onUpdate = [&] {
      if (engine.frameCount() == 2) c.change(*target);
    };
    engine.frame();
    EXPECT_EQ(trace, c.frame) << c.what;
  }
}

TEST(FramePass, AComponentThatDisablesItselfOrEnablesOthersManyAtOnceIsFollowed) {
  Trace trace;
  Engine engine;
  Probe* a = nullptr;
  GameObject* panel = nullptr;
  engine.registerScene(0, "S", [&](Scene& s) {
    a = &s.createObject("A").addComponent<Probe>(trace);
    panel = &s.createObject("Panel");
    for (int i = 0; i < 40; ++i)  // more than a pass inserts one by one
      s.createObject("P" + std::to_string(i), panel).addComponent<Probe>(trace);
    panel->setActive(false);
    s.createObject("Z").addComponent<Probe>(trace);
  });
  engine.loadSceneNow(0);
  engine.frame();
  a->onUpdate = [&] { a->setEnabled(false); };
  panel->setActive(true);  // between two passes
  trace.clear();
  engine.frame();
  std::vector<std::string> expected = {"A.update", "A.disable"};
  for (int i = 0; i < 40; ++i) {
    expected.push_back("P" + std::to_string(i) + ".start");
    expected.push_back("P" + std::to_string(i) + ".update");
  }
  expected.push_back("Z.update");
  EXPECT_EQ(trace, expected);
  trace.clear();
  engine.frame();
  EXPECT_EQ(trace.size(), 41u);  // A stays out
  EXPECT_EQ(engine.scene()->framePassCount(), 41u);
}

TEST(FramePass, ComponentsOfManyClassesAreUpdatedInSceneOrderHoweverEachClassIsCalled) {
  Trace trace;
  Engine engine;
  GameObject* first = nullptr;
  GameObject* moved = nullptr;
  engine.registerScene(0, "S", [&](Scene& s) {
    first = &s.createObject("First");
    s.createObject("P1").addComponent<Probe>(trace);
    s.createObject("P2").addComponent<Probe>(trace);
    s.createObject("O").addComponent<Other>(trace);
    s.createObject("P3").addComponent<Probe>(trace);
    s.createObject("F").addComponent<Final>(trace);
    s.createObject("D").addComponent<PrivateUpdate>(trace);
    s.createObject("C").addComponent<Copyable>(trace);
    moved = &s.createObject("P4");
    moved->addComponent<Probe>(trace);
  });
  engine.loadSceneNow(0);
  engine.frame();
  Scene& scene = *engine.scene();
  scene.instantiate(*scene.find("C"));
  trace.clear();
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("P1.update", "P2.update", "O.other update", "P3.update",
                                 "F.final update", "D.private update", "C.copyable update",
                                 "P4.update", "C(Clone).copyable update"));
  // Moved to the front of the scene, P4 is updated there; its class's run splits in two.
  moved->setParent(first);
  trace.clear();
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("P4.update", "P1.update", "P2.update", "O.other update",
                                 "P3.update", "F.final update", "D.private update",
                                 "C.copyable update", "C(Clone).copyable update"));
  // Log lines name the class that was added.
  EXPECT_EQ(moved->getComponent<Probe>()->typeName(), "Probe");
  EXPECT_EQ(scene.find("C(Clone)")->getComponent<Copyable>()->typeName(), "Copyable");
}

// A start step that does something to other components, and an update.
class StartsOthers : public Component {
 public:
  StartsOthers(Trace& trace, std::function<void()> onStart)
      : trace_(trace), onStart_(std::move(onStart)) {}

 protected:
  void start() override {
    trace_.push_back(gameObject().name() + ".start");
    onStart_();
  }
  void update() override { trace_.push_back(gameObject().name() + ".update"); }

 private:
  Trace& trace_;
  std::function<void()> onStart_;
};

TEST(FramePass, AStartThatEnablesALaterComponentIsFollowedByItsOwnUpdateThenTheOther) {
  Trace trace;
  Engine engine;
  Probe* later = nullptr;
  engine.registerScene(0, "S", [&](Scene& s) {
    s.createObject("A").addComponent<StartsOthers>(trace, [&] { later->setEnabled(true); });
    s.createObject("B").addComponent<StartsOthers>(trace, [] {});
    later = &s.createObject("T").addComponent<Probe>(trace);
    later->setEnabled(false);
  });
  engine.loadSceneNow(0);
  trace.clear();
  testsupport::runFrames(engine, 2);
  EXPECT_THAT(trace, ElementsAre("A.start", "T.enable", "A.update", "B.start", "B.update",
                                 "T.start", "T.update", "A.update", "B.update", "T.update"));
}

TEST(FramePass, AFailingUpdateEndsOnlyThatUpdateAndTheRunOfItsClassGoesOn) {
  Trace trace;
  Engine engine;
  std::vector<Probe*> probes;
  Other* other = nullptr;
  engine.registerScene(0, "S", [&](Scene& s) {
    for (const char* name : {"A", "B", "C"})
      probes.push_back(&s.createObject(name).addComponent<Probe>(trace));
    other = &s.createObject("O").addComponent<Other>(trace);
  });
  engine.loadSceneNow(0);
  engine.frame();
  // B fails after disabling C (a later one of its run) and enabling a new Probe at the end.
  Probe* late = &engine.scene()->createObject("L").addComponent<Probe>(trace);
  late->setEnabled(false);
  engine.frame();
  probes[1]->onUpdate = [&] {
    probes[2]->setEnabled(false);
    late->setEnabled(true);
    throw NullReference("B failed");
  };
  other->onUpdate = [] { throw WrongType("O failed"); };
  Log::instance().clear();
  trace.clear();
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("A.update", "B.update", "C.disable", "L.enable", "O.other update",
                                 "L.start", "L.update"));
  EXPECT_TRUE(Log::instance().contains("NullReference: B failed"));
  EXPECT_TRUE(Log::instance().contains("  (in Probe update)"));
  EXPECT_TRUE(Log::instance().contains("  (in Other update)"));
}

TEST(ComponentPools, ARefToADestroyedComponentReadsNullWhileNewOnesOfItsTypeComeAndGo) {
  Trace trace;
  Engine engine;
  Probe* first = nullptr;
  engine.registerScene(0, "S",
                       [&](Scene& s) { first = &s.createObject("A").addComponent<Probe>(trace); });
  engine.loadSceneNow(0);
  Ref<Probe> ref(first);
  engine.scene()->destroy(first->gameObject());
  engine.frame();
  std::vector<Probe*> later;
  for (int i = 0; i < 100; ++i) {
    later.push_back(&engine.scene()->createObject("B").addComponent<Probe>(trace));
    if (i % 2) engine.scene()->destroy(later.back()->gameObject());
    engine.frame();
  }
  EXPECT_FALSE(ref);
  EXPECT_THROW(ref->gameObject(), NullReference);
  // The destroyed component's storage is not handed out while a reference reads it.
  for (Probe* p : later) EXPECT_NE(static_cast<void*>(p), static_cast<void*>(first));
  EXPECT_EQ(engine.scene()->framePassCount(), 50u);
}

}  // namespace
