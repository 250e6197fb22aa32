/*
 * Drives a Button through its press path inside a one-scene engine: canPress() gates press(),
 * which runs the bound operations in the order they were bound. The fixture puts the button under
 * a menu object and counts presses, so a test can flip the states along that path or replace the
 * binding first. A failure thrown by an operation surfaces in the shared Log, which SetUp clears
 * so that an earlier test's error cannot be mistaken for this one's.
 */
#include "engine/ui/button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"

using namespace engine;
using testing::ElementsAre;

namespace {

class ButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    Log::instance().clear();
    engine.registerScene(0, "Scan", [&](Scene& s) {
      menu = &s.createObject("Menu");
      button = &s.createObject("ClickOnScreenToScan", menu).addComponent<Button>();
      button->bind("ClickOnScreenToScan", [&] { ++presses; });
    });
    engine.loadSceneNow(0);
  }
  Engine engine;
  GameObject* menu = nullptr;
  Button* button = nullptr;
  int presses = 0;
};

TEST_F(ButtonTest, PressRunsTheOperationOnlyWhenActiveEnabledAndInteractable) {
  struct Case {
    const char* what;
    bool parentShown, shown, enabled, interactable, runs;
  };
  // The first row is the control; each later row switches off exactly one condition, so a failing
  // row names the condition that was not checked. All four flags are set anew per row because the
  // rows share one button.
  for (const Case& c : {Case{"all hold", true, true, true, true, true},
                        Case{"parent hidden", false, true, true, true, false},
                        Case{"object hidden", true, false, true, true, false},
                        Case{"component disabled", true, true, false, true, false},
                        Case{"not interactable", true, true, true, false, false}}) {
    SCOPED_TRACE(c.what);
    menu->setActive(c.parentShown);
    button->gameObject().setActive(c.shown);
    button->setEnabled(c.enabled);
    button->setInteractable(c.interactable);
    presses = 0;
    EXPECT_EQ(button->canPress(), c.runs);
    EXPECT_EQ(button->press(), c.runs);
    EXPECT_EQ(presses, c.runs ? 1 : 0);
  }
}

TEST_F(ButtonTest, AFailureInsideIsLoggedAndEndsOnlyThatOperation) {
  std::vector<std::string> ran;
  button->unbindAll();
  button->bind("CallS", [&] {
    ran.push_back("CallS");
    throw NullReference("Object reference not set to an instance of an object.");
  });
  button->bind("Vibrate", [&] { ran.push_back("Vibrate"); });
  EXPECT_EQ(button->operationName(), "CallS");
  EXPECT_THAT(button->operationNames(), ElementsAre("CallS", "Vibrate"));

  // press() returns true because the operations were run, even though the first of them threw.
  EXPECT_NO_THROW(EXPECT_TRUE(button->press()));
  EXPECT_THAT(ran, ElementsAre("CallS", "Vibrate"));
  bool logged = false;
  for (const auto& line : Log::instance().lines())
    logged |= line.level == LogLevel::Error &&
              line.message.find("Object reference not set") != std::string::npos;
  EXPECT_TRUE(logged);

  // The button keeps working after the failure.
  EXPECT_TRUE(button->press());
  // Two operations per press and two presses give 2 × 2 = 4, so the throwing operation stayed
  // bound as well.
  EXPECT_EQ(ran.size(), 4u);
}

TEST_F(ButtonTest, AnOperationMayDisableOrRebindItsOwnButton) {
  // An exchange disables its button while it runs: a second press then does nothing.
  button->unbindAll();
  // The operation unbinds itself while it runs, so press() must not depend on the list it started
  // from. The new "Other" does not join the same press, hence 1 below and not 101.
  button->bind("CallS", [&] {
    ++presses;
    button->setInteractable(false);
    button->unbindAll();
    button->bind("Other", [&] { presses += 100; });
  });
  EXPECT_TRUE(button->press());
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(button->press());
  button->setInteractable(true);
  EXPECT_TRUE(button->press());
  EXPECT_EQ(presses, 101);

  button->unbindAll();
  EXPECT_EQ(button->operationName(), "");
  EXPECT_FALSE(button->press());
}

}  // namespace
