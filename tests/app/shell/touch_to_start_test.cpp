// The start screen: the touch, the next scene 0.5 s later and the emergency message.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/app/shell/shell_app.h"

namespace {

using shelltest::ShellApp;

TEST(StartScreen, ATouchShowsTheLoaderAndLoadsTheSectionsMenuHalfASecondLater) {
  ShellApp app;
  app.open(scenes::kStartScreenSceneIndex);
  EXPECT_FALSE(app.shown("loader"));
  app.press("OnClickScreen");
  EXPECT_TRUE(app.shown("loader"));
  // The two runs bracket the wait of 0.5 s: at 0.45 s the start screen is still current, at 0.55 s
  // the sections menu has replaced it.
  testsupport::runSeconds(app.runtime, 0.45);
  EXPECT_EQ(app.sceneIndex(), scenes::kStartScreenSceneIndex);
  testsupport::runSeconds(app.runtime, 0.1);
  EXPECT_EQ(app.sceneIndex(), scenes::kSectionsMenuSceneIndex);
  // The start screen, its routine with it, is gone: no emergency message anywhere later.
  testsupport::runSeconds(app.runtime, 4);
  // Looks among hidden objects too, so the message must be absent from the scene and not just out
  // of sight.
  EXPECT_EQ(app.runtime.scene()->findIncludingHidden("emercengyMessage"), nullptr);
}

TEST(StartScreen, TheEmergencyMessageShowsWhenTheNextSceneDoesNotComeAndRestartReloadsIt) {
  ShellApp app(/*withSectionsMenu=*/false);
  app.open(scenes::kStartScreenSceneIndex);
  app.press("OnClickScreen");
  // The load is tried at 0.5 s and fails. At 3.4 s the message is still hidden and at 3.55 s it
  // shows, so it comes about 3 s after the attempt.
  testsupport::runSeconds(app.runtime, 0.5 + 2.9);
  EXPECT_FALSE(app.shown("emercengyMessage"));
  testsupport::runSeconds(app.runtime, 0.15);
  EXPECT_TRUE(app.shown("emercengyMessage"));
  EXPECT_TRUE(engine::Log::instance().contains(
      "InvalidOperation: Scene with build index 1 couldn't be loaded: it is not in the build"));

  engine::Scene* before = app.runtime.scene();
  app.press("emercengyMessage/RestartScene");
  // The build index is the same before and after a restart, so only a different scene object
  // proves the reload.
  EXPECT_NE(app.runtime.scene(), before);
  EXPECT_EQ(app.sceneIndex(), scenes::kStartScreenSceneIndex);
  EXPECT_FALSE(app.shown("emercengyMessage"));
  EXPECT_FALSE(app.shown("loader"));
}

}  // namespace
