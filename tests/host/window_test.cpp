// fairapp window as a person uses it, on a virtual X display (Xvfb): a synthesised click reaches
// the button under it and the window's capture shows the result. Also the windowless cases: no
// display, and the headless run's capture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "engine/assets/image_encoding.h"
#include "engine/assets/texture.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

using engine::FileStore;

namespace {

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int exitCodeOf(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool installed(const char* program) {
  return exitCodeOf(std::string("command -v ") + program + " >/dev/null 2>&1") == 0;
}

std::shared_ptr<engine::Texture> decoded(const std::string& path) {
  auto picture = engine::Texture::create(1, 1);
  if (!FileStore::fileExists(path) || !picture->loadImage(FileStore::readAllBytes(path)))
    return nullptr;
  return picture;
}

// The environment of every run: a private runtime folder, and no leak report from the X and
// D-Bus client libraries the window loads (their allocations outlive the program by design).
std::string environment(const testsupport::TempFolder& folder) {
  return "XDG_RUNTIME_DIR=" + quoted(folder.str()) + " ASAN_OPTIONS=detect_leaks=0 ";
}

// A shell script run in `folder` that starts a virtual display of its own (Xvfb), runs `body`
// on it with DISPLAY set, and stops the display.
std::string onVirtualDisplay(const testsupport::TempFolder& folder, const std::string& body) {
  return "cd " + quoted(folder.str()) + "\n" + "export " + environment(folder) + "\n" +
         "Xvfb -displayfd 3 -screen 0 800x1000x24 -nolisten tcp 3>display >xvfb.log 2>&1 &\n"
         "XVFB=$!\n"
         "for i in $(seq 100); do [ -s display ] && break; sleep 0.1; done\n"
         "export DISPLAY=:$(cat display)\n" +
         body +
         "kill $XVFB\n"
         "wait $XVFB\n";
}

// Script lines that open `fairapp window ARGS` (data folder "install"), run `actions` on its
// window ($W), capture it with F12 into install/data/window-capture.png, close it with Escape
// and write its exit code into the file "exit".
std::string windowSession(const std::string& args, const std::string& actions) {
  return std::string(FAIRAPP_BINARY) + " window " + args + " >out.txt 2>err.txt &\n" +
         "APP=$!\n"
         "W=$(timeout 30 xdotool search --sync --name '^Fair app$' | head -1)\n"
         "sleep 0.5\n" +
         actions +
         "xdotool key --window $W F12\n"
         "for i in $(seq 100); do [ -s install/data/window-capture.png ] && break; sleep 0.1; "
         "done\n"
         "xdotool key --window $W Escape\n"
         "for i in $(seq 150); do kill -0 $APP 2>/dev/null || break; sleep 0.1; done\n"
         "kill $APP 2>/dev/null\n"
         "wait $APP\n"
         "echo $? >exit\n";
}

TEST(FairappWindow, WithoutADisplayExitsTwoNamingWhatIsMissing) {
  testsupport::TempFolder folder;
  const std::string err = folder.str() + "/err.txt";
  const int code = exitCodeOf("env -u DISPLAY -u WAYLAND_DISPLAY " + environment(folder) +
                              FAIRAPP_BINARY + " window --data " + quoted(folder.str() + "/i") +
                              " 2>" + quoted(err) + " >/dev/null");
  EXPECT_EQ(code, 2);
  EXPECT_NE(FileStore::readAllText(err).find("fairapp window: no display"), std::string::npos)
      << FileStore::readAllText(err);
  EXPECT_EQ(exitCodeOf(std::string(FAIRAPP_BINARY) + " window --screen 10x10 2>/dev/null"), 2);
}

TEST(FairappWindow, AClickReachesTheButtonUnderItAndTheCaptureShowsTheScreen) {
  if (!installed("Xvfb") || !installed("xdotool"))
    GTEST_SKIP() << "Xvfb and xdotool are needed (./run deps installs them)";
  testsupport::TempFolder folder;
  const std::string data = folder.str() + "/install/data";
  // A first run opens on the walkthrough: its skip button sits at the bottom left (100, 900 of the
  // 540×960 window); then the scan button at the bottom centre (270, 905).
  const std::string script =
      onVirtualDisplay(folder, windowSession("--scene 0 --data install --screen 540x960",
                                             "xdotool mousemove --window $W 100 900 click 1\n"
                                             "sleep 0.3\n"
                                             "xdotool mousemove --window $W 270 905 click 1\n"
                                             "sleep 0.5\n"));
  exitCodeOf("bash -c " + quoted(script) + " </dev/null >/dev/null 2>&1");
  ASSERT_TRUE(FileStore::fileExists(folder.str() + "/exit"))
      << FileStore::readAllText(folder.str() + "/err.txt");
  EXPECT_EQ(FileStore::readAllText(folder.str() + "/exit"), "0\n")
      << FileStore::readAllText(folder.str() + "/err.txt");
  // The clicks skipped the walkthrough and ran ClickOnScreenToScan: the tracking marker is
  // written.
  EXPECT_TRUE(FileStore::fileExists(data + "/Tracking"));
  auto capture = decoded(data + "/window-capture.png");
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->width(), 540);
  EXPECT_EQ(capture->height(), 960);
  // The waiting ring is on screen after the click (light), its hole shows the background.
  const auto ring = capture->pixel(270, 480 - 50);
  const auto hole = capture->pixel(270 + 20, 480 - 20);
  EXPECT_GT(ring[0], 180);
  EXPECT_LT(hole[0], 100);
}

// Looking through a folder of one picture: the window's capture shows it behind the scan screen,
// its long side cut to the window's proportions (its magenta quarters are cut away).
TEST(FairappWindow, TheCameraPictureIsBehindTheScanScreen) {
  if (!installed("Xvfb") || !installed("xdotool"))
    GTEST_SKIP() << "Xvfb and xdotool are needed (./run deps installs them)";
  testsupport::TempFolder folder;
  engine::Texture picture(320, 240);
  picture.fill({255, 128, 0, 255});
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 80; ++x) {
      picture.setPixel(x, y, {255, 0, 255, 255});
      picture.setPixel(319 - x, y, {255, 0, 255, 255});
    }
  FileStore::createFolder(folder.str() + "/pictures");
  FileStore::writeAllBytes(folder.str() + "/pictures/1.png", engine::encodePng(picture));
  FileStore::createFolder(folder.str() + "/install/data");
  FileStore::writeAllText(folder.str() + "/install/data/WT", "Ok");  // the walkthrough was seen
  const std::string script = onVirtualDisplay(
      folder, windowSession("--scene 0 --data install --camera pictures:pictures", ""));
  exitCodeOf("timeout 60 bash -c " + quoted(script) + " </dev/null >/dev/null 2>&1");
  auto capture = decoded(folder.str() + "/install/data/window-capture.png");
  ASSERT_TRUE(capture) << FileStore::readAllText(folder.str() + "/err.txt");
  ASSERT_EQ(capture->width(), 540);
  for (int x : {3, 270, 536}) {
    const auto p = capture->pixel(x, 700);
    EXPECT_TRUE(p[0] > 230 && p[1] > 100 && p[1] < 156 && p[2] < 30)
        << x << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
  }
}

TEST(FairappWindow, AScriptPlaysInTheWindowWithTheExitCodesOfARun) {
  if (!installed("Xvfb")) GTEST_SKIP() << "Xvfb is needed (./run deps installs it)";
  testsupport::TempFolder folder;
  FileStore::writeAllText(folder.str() + "/good.fair",
                          "frames 2\nexpect scene 0\npress BG/ClickOnScreenToScan\nwait 0.5\n"
                          "capture shot.png\n");
  FileStore::writeAllText(folder.str() + "/bad.fair", "frames 1\nexpect scene 3\n");
  const auto play = [&](const std::string& name) {
    return std::string(FAIRAPP_BINARY) + " window --scene 0 --data i-" + name + " --script " +
           name + ".fair >" + name + ".out 2>" + name + ".err; echo $? >" + name + ".exit\n";
  };
  const std::string script = onVirtualDisplay(
      folder, play("good") + play("bad") + "printf 'frames 1\\nbogus\\n' >broken.fair\n" +
                  play("broken") +
                  // Escape closes the window in the middle of a long wait: the run ends as failed.
                  "if command -v xdotool >/dev/null; then\n"
                  "  printf 'wait 30\\n' >long.fair\n"
                  "  (" +
                  play("long") +
                  ") &\n"
                  "  LONG=$!\n"
                  "  W=$(timeout 30 xdotool search --sync --name '^Fair app$' | head -1)\n"
                  "  sleep 0.5\n"
                  "  xdotool key --window $W Escape\n"
                  "  wait $LONG\n"
                  "fi\n");
  exitCodeOf("timeout 60 bash -c " + quoted(script) + " </dev/null >/dev/null 2>&1");
  const auto text = [&](const std::string& file) {
    return FileStore::fileExists(folder.str() + "/" + file)
               ? FileStore::readAllText(folder.str() + "/" + file)
               : std::string("(missing)");
  };
  EXPECT_EQ(text("good.exit"), "0\n") << text("good.err");
  EXPECT_NE(text("good.out").find("1 expectation held"), std::string::npos) << text("good.out");
  EXPECT_NE(text("good.out").find("> tap BG/ClickOnScreenToScan"), std::string::npos);
  // The capture shows the screen of the run at the script's 1080×1920: a first run's walkthrough
  // over the scan screen, its blue next button at the bottom right.
  auto shot = decoded(folder.str() + "/shot.png");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width(), 1080);
  EXPECT_EQ(shot->height(), 1920);
  const auto button = shot->pixel(730, 1920 - 120);
  EXPECT_LT(button[0], 40);
  EXPECT_GT(button[2], 180);

  EXPECT_EQ(text("bad.exit"), "1\n") << text("bad.err");
  EXPECT_NE(text("bad.err").find("fairapp: line 2: expected"), std::string::npos)
      << text("bad.err");
  EXPECT_EQ(text("broken.exit"), "2\n") << text("broken.err");
  if (installed("xdotool")) {
    EXPECT_EQ(text("long.exit"), "1\n") << text("long.err");
    EXPECT_NE(text("long.err").find("the window was closed"), std::string::npos)
        << text("long.err");
  }
}

TEST(FairappRun, CaptureWritesTheScreenAsAPngOfTheScreenSize) {
  testsupport::TempFolder folder;
  const std::string script = folder.str() + "/s.fair";
  FileStore::writeAllText(script, "frames 1\ncapture " + folder.str() + "/shot.png\n");
  const int code =
      exitCodeOf(environment(folder) + FAIRAPP_BINARY + " run --quiet --scene 0 --data " +
                 quoted(folder.str() + "/i") + " --script " + quoted(script) + " >/dev/null 2>&1");
  EXPECT_EQ(code, 0);
  auto shot = decoded(folder.str() + "/shot.png");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width(), 1080);
  EXPECT_EQ(shot->height(), 1920);
  // A first run shows the walkthrough: its blue next button at the bottom right.
  const auto button = shot->pixel(730, 1920 - 120);
  EXPECT_LT(button[0], 40);
  EXPECT_GT(button[2], 180);

  // Recording: one picture a narrated change (the first look, the tap's two changes), and the
  // contact sheet of them.
  FileStore::writeAllText(script, "frames 1\npress BG/ClickOnScreenToScan\n");
  EXPECT_EQ(exitCodeOf(environment(folder) + FAIRAPP_BINARY + " run --quiet --scene 0 --data " +
                       quoted(folder.str() + "/i2") + " --script " + quoted(script) + " --record " +
                       quoted(folder.str() + "/rec") + " --sheet " +
                       quoted(folder.str() + "/road.png") + " >/dev/null 2>&1"),
            0);
  auto first = decoded(folder.str() + "/rec/001.png");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width(), 1080);
  EXPECT_TRUE(decoded(folder.str() + "/rec/002.png"));
  EXPECT_FALSE(FileStore::fileExists(folder.str() + "/rec/003.png"));
  auto sheet = decoded(folder.str() + "/road.png");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->width(), 2 * (270 + 12) + 12);

  FileStore::writeAllText(script, "capture " + folder.str() + "/missing/shot.png\n");
  EXPECT_EQ(
      exitCodeOf(environment(folder) + FAIRAPP_BINARY + " run --quiet --scene 0 --data " +
                 quoted(folder.str() + "/i") + " --script " + quoted(script) + " >/dev/null 2>&1"),
      1);
}

}  // namespace
