/*
 * Checks what a scene offers to the code running in it: lookup by name, path or type, messages to
 * components, replacement by another scene, and copying of object trees. Each test registers a
 * builder, loads the scene at once and then queries it or runs frames. Lookups depend on scene
 * order and on which objects are hidden, so the builders deliberately put hidden matches ahead of
 * visible ones. Object pointers saved by a builder stay usable while that scene is loaded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>

#include "engine/core/engine.h"
#include "engine/core/failures.h"
#include "tests/engine/core/probe.h"
#include "tests/support/frame_driver.h"

using namespace engine;
using coretest::Marker;
using coretest::Probe;
using coretest::Trace;
using testing::ElementsAre;

namespace {

class Receiver : public Component {
 public:
  // Registers in the constructor, so the operation is available before any creation step. The
  // lambda keeps a reference to the caller's list, which must outlive the component, and the cast
  // throws std::bad_any_cast for anything but a std::string.
  explicit Receiver(std::vector<std::string>& got) {
    registerMessage("TargetCreated",
                    [&got](const std::any& a) { got.push_back(std::any_cast<std::string>(a)); });
  }
};

// Three objects share the name txtMessage, under Panel, Hidden and Other in that order. Hiding the
// first two parents leaves the last one as the sole visible match.
void buildTree(Scene& s) {
  auto& canvas = s.createObject("Canvas");
  auto& panel = s.createObject("Panel", &canvas);
  s.createObject("txtMessage", &panel);
  auto& hidden = s.createObject("Hidden", &canvas);
  s.createObject("txtMessage", &hidden);
  auto& other = s.createObject("Other");
  s.createObject("txtMessage", &other);
  hidden.setActive(false);
  panel.setActive(false);
}

TEST(SceneFind, ByNameOrPathSeesOnlyActiveObjectsInSceneOrder) {
  Engine engine;
  engine.registerScene(0, "Scan", buildTree);
  Scene& s = engine.loadSceneNow(0);
  struct Case {
    const char* query;
    const char* expectedPath;  // nullptr: not found
  };
  const Case cases[] = {
      {"txtMessage", "Other/txtMessage"},  // the first two are under hidden parents
      {"Other/txtMessage", "Other/txtMessage"},
      {"Panel/txtMessage", nullptr},
      {"Canvas", "Canvas"},
      {"Nothing", nullptr},
      {"Canvas/Other", nullptr},
  };
  for (const auto& c : cases) {
    GameObject* o = s.find(c.query);
    // A null expectation needs its own branch, because comparing a std::string with a null char
    // pointer is undefined. In the other branch the conditional keeps a failed lookup from being
    // dereferenced.
    if (!c.expectedPath)
      EXPECT_EQ(o, nullptr) << c.query;
    else
      EXPECT_EQ(o ? o->path() : "(none)", c.expectedPath) << c.query;
  }
  // A path need not begin at a root: "Panel/txtMessage" matches below Canvas. The search on an
  // object in the next check starts at its children and also finds hidden ones.
  EXPECT_EQ(s.findIncludingHidden("Panel/txtMessage")->path(), "Canvas/Panel/txtMessage");
  EXPECT_EQ(s.findIncludingHidden("Canvas")->find("Hidden/txtMessage")->path(),
            "Canvas/Hidden/txtMessage");
}

TEST(SceneFind, ByTypeReturnsTheFirstInSceneOrder) {
  Engine engine;
  engine.registerScene(0, "Scan", [](Scene& s) {
    auto& a = s.createObject("A");
    auto& hidden = s.createObject("H", &a);
    // H is a child of A and so comes before B in scene order. The default search skips it because
    // it is hidden, and passing true brings it back as the first match.
    hidden.addComponent<Marker>();
    hidden.setActive(false);
    s.createObject("B").addComponent<Marker>();
    s.createObject("C").addComponent<Marker>();
  });
  Scene& s = engine.loadSceneNow(0);
  EXPECT_EQ(s.findFirstComponent<Marker>()->gameObject().name(), "B");
  EXPECT_EQ(s.findFirstComponent<Marker>(true)->gameObject().name(), "H");
}

TEST(SceneMessages, ReachEveryComponentThatHasTheOperationAndNothingElse) {
  Engine engine;
  std::vector<std::string> got;
  GameObject* target = nullptr;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    target = &s.createObject("CloudTarget");
    target->addComponent<Receiver>(got);
    target->addComponent<Marker>();
    // A second receiver on the same object: the returned count is per component, so the result is
    // 2, and Marker between them adds nothing.
    target->addComponent<Receiver>(got);
  });
  engine.loadSceneNow(0);
  EXPECT_EQ(target->sendMessage("TargetCreated", std::string("result-1")), 2);
  EXPECT_EQ(target->sendMessage("Unknown", std::string("x")), 0);
  EXPECT_THAT(got, ElementsAre("result-1", "result-1"));
  EXPECT_EQ(engine.scene()->broadcastMessage("TargetCreated", std::string("b")), 2);
}

TEST(SceneLoading, SceneReplacedAtTheEndOfTheFrame) {
  Trace trace;
  Engine engine;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    auto& p = s.createObject("Old").addComponent<Probe>(trace);
    p.onUpdate = [&] {
      // Requested from the first object's update in frame 2. Later still gets its update, and the
      // old scene is then taken down completely before New is awakened.
      if (engine.frameCount() == 2) engine.loadScene(1);
    };
    s.createObject("Later").addComponent<Probe>(trace);
  });
  engine.registerScene(1, "Menu",
                       [&](Scene& s) { s.createObject("New").addComponent<Probe>(trace); });
  engine.loadSceneNow(0);
  engine.frame();
  trace.clear();
  engine.frame();
  EXPECT_THAT(trace, ElementsAre("Old.update", "Later.update", "Old.disable", "Old.destroy",
                                 "Later.disable", "Later.destroy", "New.awake", "New.enable"));
  EXPECT_EQ(engine.scene()->buildIndex(), 1);
  // Index 7 was never registered, and the call itself throws instead of waiting for the end of the
  // frame.
  EXPECT_THROW(engine.loadScene(7), Failure);
}

TEST(SceneLoading, AsyncLoadReportsProgressOverSeveralFramesThenIsDone) {
  Engine engine;
  engine.registerScene(0, "Start", [](Scene& s) { s.createObject("Start"); });
  engine.registerScene(1, "Menu", [](Scene& s) { s.createObject("Menu"); });
  engine.loadSceneNow(0);
  auto load = engine.loadSceneAsync(1);
  std::vector<double> seen;
  // Progress is read before each frame, giving 0.0, 0.3, 0.6 and 0.9. The fourth frame performs
  // the switch and ends the loop, so 1.0 never enters the list.
  while (!load->isDone()) {
    seen.push_back(load->progress());
    EXPECT_EQ(engine.scene()->buildIndex(), 0);
    engine.frame();
    // Stops the test after 20 frames if the load never completes, where the loop would otherwise
    // run forever.
    ASSERT_LT(seen.size(), 20u);
  }
  EXPECT_THAT(seen, ElementsAre(0.0, testing::DoubleEq(0.3), testing::DoubleEq(0.6),
                                testing::DoubleEq(0.9)));
  EXPECT_DOUBLE_EQ(load->progress(), 1.0);
  EXPECT_EQ(engine.scene()->buildIndex(), 1);
  EXPECT_NE(engine.scene()->find("Menu"), nullptr);
}

}  // namespace

namespace {

class Tagged : public engine::Component {
 public:
  explicit Tagged(std::string tag) : tag(std::move(tag)) {}
  std::shared_ptr<Component> clone() const override {
    auto copy = std::make_shared<Tagged>(*this);
    // The copy constructor also copies the counter. Without the reset, a copy of the already
    // awakened stand would begin at 1 and reach 2 after its own creation step.
    copy->awakened = 0;  // counts the copy's own creation steps
    return copy;
  }
  std::string tag;
  int awakened = 0;

 protected:
  void awake() override { ++awakened; }
};

TEST(SceneInstantiate, CopiesTheTreeWithPlacementShownFlagsAndCopyableComponents) {
  Engine engine;
  GameObject* stand = nullptr;
  GameObject* container = nullptr;
  engine.registerScene(0, "Scan", [&](Scene& s) {
    stand = &s.createObject("StandVirtual");
    stand->localPosition = {1, 2, 3};
    stand->layer = 5;
    stand->addComponent<Tagged>("stand");
    stand->addComponent<Marker>();  // not copyable: left out of the copy
    auto& logo = s.createObject("Logo", stand);
    logo.addComponent<Tagged>("logo");
    // The child is hidden before the load, so neither the original logo nor its copy gets a
    // creation step in this test.
    logo.setActive(false);
    container = &s.createObject("Container");
  });
  Scene& s = engine.loadSceneNow(0);
  GameObject& copy = s.instantiate(*stand, container);
  // The suffix goes on the root of the copy alone, so the child is still found below as plain
  // "Logo". The local position is carried over unchanged under the new parent.
  EXPECT_EQ(copy.path(), "Container/StandVirtual(Clone)");
  EXPECT_EQ(copy.localPosition, (Vec3{1, 2, 3}));
  EXPECT_EQ(copy.layer, 5);
  ASSERT_NE(copy.getComponent<Tagged>(), nullptr);
  EXPECT_EQ(copy.getComponent<Tagged>()->tag, "stand");
  EXPECT_EQ(copy.getComponent<Tagged>()->awakened, 1);  // created like any shown object
  EXPECT_EQ(copy.getComponent<Marker>(), nullptr);
  GameObject* logo = copy.find("Logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_FALSE(logo->activeSelf());
  EXPECT_EQ(logo->getComponent<Tagged>()->awakened, 0);  // hidden: created when first shown
  // Copying leaves the source alone: its counter still shows the single creation step from the
  // load.
  EXPECT_EQ(stand->getComponent<Tagged>()->awakened, 1);
}

}  // namespace
