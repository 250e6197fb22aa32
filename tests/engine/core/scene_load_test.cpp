// Asynchronous scene loads with a priority: which of several ready loads switches first.
#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace {

using engine::Engine;
using engine::Scene;

// Both loads become ready together, which leaves priority and then request order to decide. One
// switch happens per frame, so the loser completes one frame later.
TEST(SceneLoadPriority, AmongReadyLoadsTheHighestPrioritySwitchesFirstThenTheNextFrame) {
  struct Case {
    int priorityOf1, priorityOf2;
    int first, second;
  };
  const Case kCases[] = {
      {0, 0, 1, 2},   // equal: the earlier request
      {0, 5, 2, 1},   // the later request outranks the earlier one
      {3, -1, 1, 2},  // a negative priority waits
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.priorityOf1) + " vs " + std::to_string(c.priorityOf2));
    Engine engine;
    for (int i = 0; i < 3; ++i)
      engine.registerScene(i, "scene " + std::to_string(i), [](Scene&) {});
    engine.loadSceneNow(0);
    auto one = engine.loadSceneAsync(1);
    auto two = engine.loadSceneAsync(2);
    // Priorities are set after both requests were made. In the second case, 0 against 5, scene 2
    // therefore overtakes scene 1 although it was requested later.
    one->setPriority(c.priorityOf1);
    two->setPriority(c.priorityOf2);
    // These frames carry both loads to 0.9 without switching, so the next frame is the first in
    // which they compete.
    for (int i = 0; i < Engine::kAsyncLoadSteps; ++i) engine.frame();
    EXPECT_EQ(engine.scene()->buildIndex(), 0);  // both at 0.9, not switched yet
    engine.frame();
    EXPECT_EQ(engine.scene()->buildIndex(), c.first);
    EXPECT_DOUBLE_EQ((c.first == 1 ? one : two)->progress(), 1.0);
    EXPECT_FALSE((c.first == 1 ? two : one)->isDone());
    engine.frame();
    EXPECT_EQ(engine.scene()->buildIndex(), c.second);
    EXPECT_TRUE(one->isDone() && two->isDone());
  }
}

TEST(SceneLoadPriority, ALoadAtOnceGoesBeforeAReadyAsynchronousLoad) {
  Engine engine;
  for (int i = 0; i < 3; ++i) engine.registerScene(i, "scene " + std::to_string(i), [](Scene&) {});
  engine.loadSceneNow(0);
  auto load = engine.loadSceneAsync(1);
  // A high value makes the point that priority ranks asynchronous loads among themselves and does
  // not hold back loadScene.
  load->setPriority(100);
  for (int i = 0; i < Engine::kAsyncLoadSteps; ++i) engine.frame();
  // Requested when scene 1 is already ready. Scene 2 still takes the next switch, and the
  // asynchronous load stays pending for one more frame instead of being dropped.
  engine.loadScene(2);
  engine.frame();
  EXPECT_EQ(engine.scene()->buildIndex(), 2);
  EXPECT_FALSE(load->isDone());
  engine.frame();
  EXPECT_EQ(engine.scene()->buildIndex(), 1);
}

}  // namespace
