// The script commands of the code scanner and the players: decode, expect playing, expect
// tracker; run in-process on an app session whose scanner the test switches on as the menu does.
#include <gtest/gtest.h>

#include <sstream>

#include "app/shared/storage_layout.h"
#include "ar/ar_camera.h"
#include "codes/device_camera_controller.h"
#include "engine/core/game_object.h"
#include "host/app_session.h"
#include "host/narrator.h"
#include "host/scenario_runner.h"
#include "host/scenario_script.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(ScannerCommands, ParseWithTheirUsage) {
  // The script ends with a line break after its last command, and the count of 4 below shows that
  // the empty rest adds no command.
  auto commands = host::parseScript(R"(decode "visit fair.test"
expect playing "videos/fair.avi"
expect tracker running
expect tracker stopped
)");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].kind, host::ScriptCommand::Kind::Decode);
  EXPECT_EQ(commands[0].value, "visit fair.test");
  EXPECT_FALSE(commands[0].isExpect());
  EXPECT_EQ(commands[1].kind, host::ScriptCommand::Kind::ExpectPlaying);
  EXPECT_TRUE(commands[2].running);
  EXPECT_FALSE(commands[3].running);
  // Each entry is parsed as a script of its own. `decode a b` fails because unquoted words count
  // separately, while the quoted text above keeps its space and stays one value.
  for (const char* bad : {"decode", "decode a b", "expect tracker on", "expect playing"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(host::parseScript(bad), host::ScriptError);
  }
}

TEST(ScannerCommands, DecodeReachesTheScannerAndTheExpectationsReadThePlayers) {
  testsupport::TempFolder install;
  host::AppSession session({install.str(), {}, 1.0 / 60});
  session.start(0);
  std::ostringstream narration;
  // The stream is not cleared between runs, so every later search sees the narration of all runs
  // so far. The second script decodes a longer text than the first, which keeps its line
  // distinguishable.
  host::Narrator narrator(session, narration);
  host::ScenarioRunner runner(session, &narrator);

  // Off: the text is dropped and the narration says why.
  auto outcome = runner.run(host::parseScript("decode \"fair.test\"\nexpect tracker running\n"));
  // Dropping a decoded text is not a failure: the run goes on to the tracker expectation and still
  // ends with 0.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.failure;
  EXPECT_NE(narration.str().find("it is dropped: no code decoder has been on screen"),
            std::string::npos)
      << narration.str();

  // What the menu does for QR mode.
  app::StorageLayout(session.runtime().dataFolder()).writeMarker(app::StorageLayout::kQrMarker);
  session.find("ARCamera")->getComponent<ar::ArCamera>()->setEnabled(false);
  session.find("qrCanvas")->setActive(true);
  session.find("qrScanner")->setActive(true);  // the menu layer hides it when the screen opens
  session.find("qrScanner")->getComponent<codes::DeviceCameraController>()->setEnabled(true);
  // The player gets a full path under the data folder, while the script below names the video
  // relative to that folder, once with and once without a leading slash. Both forms have to match.
  session.runtime().device().playVideo(session.runtime().dataFolder().path() + "/videos/a.avi");
  outcome = runner.run(host::parseScript(R"(decode "fair.test/stand"
expect opened "http://fair.test/stand"
expect playing "videos/a.avi"
expect playing "/videos/a.avi"
)"));
  EXPECT_EQ(outcome.exitCode, 0) << outcome.failure;
  EXPECT_NE(narration.str().find("> the camera reads a code: \"fair.test/stand\""),
            std::string::npos);
  EXPECT_NE(narration.str().find("video playing: "), std::string::npos);

  // From here on the expectations are meant to fail: `a.avi` was played rather than `b.avi`, and
  // the tracker is stopped directly.
  session.arEngine().imageTracker()->stop();
  outcome = runner.run(host::parseScript("expect playing \"videos/b.avi\"\n"));
  EXPECT_NE(outcome.failure.find("expected the video player to play \"videos/b.avi\", got only"),
            std::string::npos)
      << outcome.failure;
  outcome = runner.run(host::parseScript("expect tracker running\n"));
  // Line numbers restart at 1 because each run gets a freshly parsed script.
  EXPECT_EQ(outcome.failure, "line 1: expected the image tracker running, got stopped");
}

}  // namespace
