/*
 * Runs the desktop device services with a small shell script in place of the browser or the mail
 * program, and checks what that program was really given. The script leaves its arguments in a
 * file named args in the test's temporary folder, so a test starts an open or a share, calls
 * waitForOpeners(), and only then looks at that file. Refusals and failed starts are checked
 * through the log, one instance shared by the tests, which is cleared before the calls that
 * matter.
 */
#include "engine/device/desktop_device_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

using namespace engine;

namespace {

// An opener that writes the number of its arguments and each argument in brackets to a file
// beside itself, instead of starting a browser.
std::string writeRecordingOpener(const testsupport::TempFolder& folder) {
  const std::string path = folder.str() + "/opener";
  // The script collects its lines in args.tmp and renames that at the end, so args is either
  // absent or complete. Called with "a b" and "c" it records 2, [a b] and [c]: the brackets show
  // where an argument ends.
  FileStore::writeAllText(path,
                          "#!/bin/sh\n"
                          "out=\"$(dirname \"$0\")/args\"\n"
                          "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                          "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.tmp\"; done\n"
                          "mv \"$out.tmp\" \"$out\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(DesktopDeviceServices, RefusedAddressesNeverStartTheOpener) {
  testsupport::TempFolder folder;
  DesktopDeviceServices device(writeRecordingOpener(folder));
  Log::instance().clear();
  for (const char* bad :
       {"file:///etc/passwd", "javascript:alert(1)", "intent://x", "-n http://x", "http://a b"}) {
    EXPECT_FALSE(device.openUrl(bad)) << bad;
  }
  // A missing file proves nothing while a started script could still be running, so the wait comes
  // first.
  device.waitForOpeners();
  EXPECT_FALSE(FileStore::fileExists(folder.str() + "/args"));
  EXPECT_TRUE(Log::instance().contains(
      "Refused to open address \"intent://x\": only http and https addresses are opened"));
}

TEST(DesktopDeviceServices, TheAddressReachesTheOpenerAsOneArgumentWithoutAShell) {
  testsupport::TempFolder folder;
  DesktopDeviceServices device(writeRecordingOpener(folder));
  const std::string url = "http://127.0.0.1:8080/v?a=1;touch${IFS}pwned&b=$(id)`id`'\"|x";
  ASSERT_TRUE(device.openUrl(url));
  device.waitForOpeners();
  EXPECT_EQ(FileStore::readAllText(folder.str() + "/args"), "1\n[" + url + "]\n");
  EXPECT_FALSE(FileStore::fileExists(folder.str() + "/pwned"));
}

TEST(DesktopDeviceServices, AMissingOpenerIsAFailedOpenWithAnErrorLine) {
  DesktopDeviceServices device("no-such-opener-program-here", "no-such-mailer-program-here");
  Log::instance().clear();
  EXPECT_FALSE(device.openUrl("https://fair.test/"));
  bool logged = false;
  // rfind with position 0 matches only at the start of the message, which leaves the reason after
  // the address open.
  for (const auto& line : Log::instance().lines())
    logged |= line.level == LogLevel::Error &&
              line.message.rfind("Could not open address \"https://fair.test/\"", 0) == 0;
  EXPECT_TRUE(logged);
  // The other services only log on a desktop.
  device.vibrate();
  device.shareFile("/tmp/x.jpg", "", "");
  EXPECT_TRUE(Log::instance().contains(
      "Could not share \"/tmp/x.jpg\": starting \"no-such-mailer-program-here\" failed: No such "
      "file or directory"));
  device.requestGarbageCollection();
  device.quit();
  EXPECT_TRUE(device.quitRequested());
}

TEST(DesktopDeviceServices, ASharedFileReachesTheMailerAsAnAttachmentWithoutAShell) {
  testsupport::TempFolder folder;
  DesktopDeviceServices device("no-such-opener-program-here", writeRecordingOpener(folder));
  // An empty subject or text adds no option, so the count is 2, or 4 with one of them. A path that
  // begins with a dash gets ./ in front, which keeps the mailer from reading it as an option.
  const struct {
    std::string path, subject, text, args;
  } cases[] = {
      {"/data/Stand_Virtual.jpg", "", "", "2\n[--attach]\n[/data/Stand_Virtual.jpg]\n"},
      {"/d/$(id) `x`;.jpg", "Mi stand", "",
       "4\n[--subject]\n[Mi stand]\n[--attach]\n[/d/$(id) `x`;.jpg]\n"},
      {"-x.jpg", "", "--help", "4\n[--body]\n[--help]\n[--attach]\n[./-x.jpg]\n"},
  };
  for (const auto& c : cases) {
    device.shareFile(c.path, c.subject, c.text);
    device.waitForOpeners();
    EXPECT_EQ(FileStore::readAllText(folder.str() + "/args"), c.args) << c.path;
  }
}

}  // namespace
