// Operations registered on a component while messages reach it.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"

using namespace engine;

namespace {

class Growing : public Component {
 public:
  int calls = 0;
  std::string last;

 protected:
  // Registering in awake means that the component answers "Grow" once the load has run its
  // creation step.
  void awake() override {
    // The operation registers more operations on its own component while it runs.
    registerMessage("Grow", [this](const std::any& argument) {
      // The 64 additions can make the table of operations grow while this one is still executing.
      // The lines after the loop still need the captured this and the argument, so the running
      // operation must stay alive throughout.
      for (int i = 0; i < 64; ++i) registerMessage("Extra" + std::to_string(i), [](auto&) {});
      last = std::any_cast<std::string>(argument);
      ++calls;
    });
  }
};

TEST(Messages, AnOperationThatRegistersMoreOperationsRunsToItsEnd) {
  Engine engine;
  Growing* growing = nullptr;
  engine.registerScene(0, "S",
                       [&](Scene& s) { growing = &s.createObject("G").addComponent<Growing>(); });
  engine.loadSceneNow(0);
  EXPECT_EQ(growing->gameObject().sendMessage("Grow", std::string("a")), 1);
  // The second call registers the same 64 names again. "Extra63" still counts as one receiver
  // below.
  EXPECT_EQ(growing->gameObject().sendMessage("Grow", std::string("b")), 1);
  EXPECT_EQ(growing->calls, 2);
  EXPECT_EQ(growing->last, "b");
  EXPECT_EQ(growing->gameObject().sendMessage("Extra63"), 1);
  EXPECT_EQ(engine.scene()->createObject("None").sendMessage("Grow"), 0);
}

}  // namespace
