// The frame pass visits only components that need it, in scene order, and follows components that
// are enabled, disabled, started or destroyed while it runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/failures.h"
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
