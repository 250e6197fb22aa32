/*
 * Exercises the rules of the device services, such as which addresses may be opened, where
 * captures may land and how low-memory listeners are called, on an implementation that records the
 * calls it gets. A test calls a service and then reads the record back: opened and refused
 * addresses, shares, captures with their written flag, and counters. Outcomes that show only as
 * messages are read from the shared log, which is cleared before the calls under test. Captures
 * are real files in a temporary folder, and several are decoded again to check their size.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/device/recording_device_services.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

using namespace engine;
using testing::ElementsAre;

namespace {

TEST(DeviceServices, OnlyHttpAndHttpsAddressesCountAsWebAddresses) {
  // The scheme matches in upper or lower case, and a port, a user name, a bracketed IPv6 host or a
  // missing path is accepted. So are quotes, semicolons and non-ASCII letters, which means that
  // whatever opens the address must pass it on unchanged.
  for (const char* ok :
       {"http://127.0.0.1/x", "https://fair.test/a?b=1&c=%20#top", "HTTPS://Example.com",
        "Http://user@host:8080/p", "http://[::1]:80/", "https://fair.test",
        "http://127.0.0.1:8080/video.mp4?name=a;b'c\"$(d)", "https://feria.test/Ölmühle"}) {
    EXPECT_TRUE(DeviceServices::isWebAddress(ok)) << ok;
  }
  for (const char* bad : {"file:///etc/passwd",
                          "javascript:alert(1)",
                          "intent://x",
                          "intent://scan/#Intent;scheme=zxing;end",
                          "mailto:a@b.test",
                          "",
                          "http",
                          "http:",
                          "http:/x",
                          "http://",
                          "http:///path",
                          "http://:80/",
                          "http://user@/",
                          "http://[::1/",
                          "ftp://fair.test/",
                          "httpx://a",
                          "data:text/html,hi",
                          " http://a",
                          "http://a b",
                          "http://a\n",
                          "http://a\t/",
                          "http://a\x7f",
                          "//fair.test/x",
                          "fair.test"}) {
    EXPECT_FALSE(DeviceServices::isWebAddress(bad)) << bad;
  }
}

TEST(RecordingDeviceServices, OpensWebAddressesAndRefusesEverythingElseWithALogLine) {
  Log::instance().clear();
  RecordingDeviceServices device;
  EXPECT_TRUE(device.openUrl("http://127.0.0.1:8080/video"));
  EXPECT_TRUE(device.openUrl("https://fair.test/politicas.html"));
  EXPECT_FALSE(device.openUrl("file:///etc/passwd"));
  EXPECT_FALSE(device.openUrl("javascript:alert(1)"));
  EXPECT_FALSE(device.openUrl("intent://x"));
  EXPECT_THAT(device.openedUrls(),
              ElementsAre("http://127.0.0.1:8080/video", "https://fair.test/politicas.html"));
  EXPECT_THAT(device.refusedUrls(),
              ElementsAre("file:///etc/passwd", "javascript:alert(1)", "intent://x"));
  EXPECT_TRUE(Log::instance().contains(
      "Refused to open address \"file:///etc/passwd\": only http and https addresses are opened"));
  // Control characters are escaped in the line, so an address cannot forge further log lines.
  EXPECT_FALSE(device.openUrl("x:\nINFO fake"));
  // The newline, byte 0x0a, must show as the four characters \x0a, which keeps the whole address
  // on one line.
  EXPECT_TRUE(Log::instance().contains(
      "Refused to open address \"x:\\x0aINFO fake\": only http and https addresses are opened"));
}

TEST(RecordingDeviceServices, RecordsVibrationsSharesQuitsAndCollections) {
  RecordingDeviceServices device;
  device.vibrate();
  device.vibrate();
  device.shareFile("/data/Stand_Virtual.jpg", "", "");
  device.requestGarbageCollection();
  EXPECT_FALSE(device.quitRequested());
  device.quit();
  EXPECT_EQ(device.vibrations(), 2);
  EXPECT_THAT(device.shares(),
              ElementsAre(RecordingDeviceServices::Share{"/data/Stand_Virtual.jpg", "", ""}));
  EXPECT_EQ(device.garbageCollections(), 1);
  EXPECT_EQ(device.quits(), 1);
  EXPECT_TRUE(device.quitRequested());
}

TEST(RecordingDeviceServices, CaptureWritesARealPictureOfTheScreen) {
  testsupport::TempFolder folder;
  RecordingDeviceServices device;

  // Without a screen source: a placeholder picture, PNG by default.
  const std::string placeholder = folder.str() + "/shot.png";
  ASSERT_TRUE(device.captureScreen(placeholder));
  auto decoded = Texture::create(1, 1);
  ASSERT_TRUE(decoded->loadImage(FileStore::readAllBytes(placeholder)));
  EXPECT_EQ(decoded->width(), 64);

  // 5 by 4 differs from the 64 pixel wide placeholder, so the decoded size tells which picture was
  // captured.
  auto screen = Texture::create(5, 4);
  screen->fill({10, 200, 30, 255});
  // The lambda holds the variable by reference, not the texture, so giving screen a new texture
  // further down changes what the next capture sees.
  device.setScreenSource([&] { return screen; });
  const std::string jpg = folder.str() + "/Stand_Virtual.jpg";
  ASSERT_TRUE(device.captureScreen(jpg));
  const auto jpegBytes = FileStore::readAllBytes(jpg);
  ASSERT_GE(jpegBytes.size(), 2u);
  // FF D8 is how a JPEG begins, so the .jpg name did choose the format. Decoding alone would not
  // tell, because loadImage() also read the placeholder.
  EXPECT_EQ(jpegBytes[0], 0xFF);
  EXPECT_EQ(jpegBytes[1], 0xD8);
  ASSERT_TRUE(decoded->loadImage(jpegBytes));
  EXPECT_EQ(decoded->width(), 5);
  EXPECT_EQ(decoded->height(), 4);

  // A second capture replaces the file whole.
  screen = Texture::create(3, 3);
  ASSERT_TRUE(device.captureScreen(jpg));
  ASSERT_TRUE(decoded->loadImage(FileStore::readAllBytes(jpg)));
  EXPECT_EQ(decoded->width(), 3);

  // The placeholder counts too: index 0 is the .png, and 1 and 2 are the two captures to the same
  // .jpg path.
  ASSERT_EQ(device.captures().size(), 3u);
  EXPECT_EQ(device.captures()[1].path, jpg);
  EXPECT_TRUE(device.captures()[1].written);
}

TEST(RecordingDeviceServices, ACaptureThatCannotBeWrittenFailsWithAnErrorLine) {
  testsupport::TempFolder folder;
  RecordingDeviceServices device;
  Log::instance().clear();
  // The folder does not exist, so the write fails. The capture is recorded all the same, with
  // written false.
  EXPECT_FALSE(device.captureScreen(folder.str() + "/missing-folder/shot.png"));
  ASSERT_EQ(device.captures().size(), 1u);
  EXPECT_FALSE(device.captures()[0].written);
  bool logged = false;
  for (const auto& line : Log::instance().lines())
    logged |=
        line.level == LogLevel::Error && line.message.rfind("Screen capture not written: ", 0) == 0;
  EXPECT_TRUE(logged);

  // A source that throws must come out as a false result too: the exception stays inside
  // captureScreen() and no file is left.
  device.setScreenSource([]() -> std::shared_ptr<Texture> { throw IoError("no frame"); });
  EXPECT_FALSE(device.captureScreen(folder.str() + "/shot.png"));
  EXPECT_FALSE(FileStore::fileExists(folder.str() + "/shot.png"));
}

TEST(RecordingDeviceServices, WithADataFolderCapturesLandOnlyInIt) {
  testsupport::TempFolder folder;
  const std::string data = folder.str() + "/data";
  // A capture into a missing folder fails, so Images has to exist for its case. This one call
  // makes the data folder as well.
  FileStore::createFolder(data + "/Images");
  RecordingDeviceServices device;
  device.setDataFolder(data);
  // Relative names start at the data folder, and dots are resolved before the check:
  // "Images/../dot.png" inside it ends as dot.png in the folder, while "Images/../../out.png"
  // climbs out beside it and is refused. The folder itself, "." and the empty name are refused
  // too, since none of them names a file in it.
  const struct {
    std::string requested, written;  // written "" : refused
  } cases[] = {
      {"Stand_Virtual.jpg", data + "/Stand_Virtual.jpg"},
      {"Images/shot.png", data + "/Images/shot.png"},
      {data + "/abs.png", data + "/abs.png"},
      {data + "/./Images/../dot.png", data + "/dot.png"},
      {"../settings.json", ""},
      {"Images/../../out.png", ""},
      {folder.str() + "/out.png", ""},
      {"/tmp/out.png", ""},
      {data, ""},
      {".", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that a refusal logged by an earlier one cannot satisfy the check.
    Log::instance().clear();
    EXPECT_EQ(device.capturePath(c.requested), c.written) << c.requested;
    EXPECT_EQ(device.captureScreen(c.requested), !c.written.empty()) << c.requested;
    if (c.written.empty())
      EXPECT_TRUE(
          Log::instance().contains("Screen capture refused: " + quotedForMessage(c.requested) +
                                   " is not a file of the data folder"));
    else
      EXPECT_TRUE(FileStore::fileExists(c.written)) << c.written;
  }
  // Two of the refused cases point at exactly this path, one by climbing out and one by its
  // absolute name.
  EXPECT_FALSE(FileStore::fileExists(folder.str() + "/out.png"));
}

TEST(DeviceServices, LowMemoryNoticeReachesEveryRegistrationGuarded) {
  RecordingDeviceServices device;
  std::vector<std::string> ran;
  auto onLow = [&] { ran.push_back("OnLowMemory"); };
  device.addLowMemoryListener(onLow);
  device.addLowMemoryListener(onLow);  // each registration runs
  device.addLowMemoryListener([&] {
    ran.push_back("failing");
    throw NullReference("gone");
  });
  // This listener adds another while the notice is going round. The new one must neither disturb
  // the round nor run in it; its turn comes with the next notice.
  const int last = device.addLowMemoryListener([&] {
    ran.push_back("last");
    device.addLowMemoryListener([&] { ran.push_back("added during the notice"); });
  });
  Log::instance().clear();
  device.notifyLowMemory();
  // Listeners run in the order they were registered, and the one that throws does not keep "last"
  // from running. Its failure goes to the log instead of to the caller.
  EXPECT_THAT(ran, ElementsAre("OnLowMemory", "OnLowMemory", "failing", "last"));
  EXPECT_FALSE(Log::instance().lines().empty());

  ran.clear();
  device.removeLowMemoryListener(last);
  // Four were registered at first and one was added during the notice; taking "last" away leaves 5
  // - 1 = 4. With it gone, the second notice adds no further listener.
  EXPECT_EQ(device.lowMemoryListenerCount(), 4u);
  device.notifyLowMemory();
  EXPECT_THAT(ran, ElementsAre("OnLowMemory", "OnLowMemory", "failing", "added during the notice"));
}

}  // namespace
