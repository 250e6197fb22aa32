// Screenshots of the scan screen: capture into the data folder, the preview a second later,
// share, close, and links.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "engine/ui/raw_image.h"
#include "tests/app/ar/scan_screen.h"

using apptest::ScanScreen;
using engine::FileStore;

namespace {

// The scan screen with a screen of `width` × `height` pixels on it (what the renderer would give).
struct ScreenshotScreen : ScanScreen {
  ScreenshotScreen() { showScreen(30, 20); }
  void showScreen(int width, int height) {
    picture = engine::Texture::create(width, height);
    picture->fill({200, 40, 40, 255});
    device->setScreenSource([this] { return picture; });
  }
  std::string file() { return dataFile("/Stand_Virtual.jpg"); }
  std::shared_ptr<engine::Texture> previewPicture(const char* widget) {
    return object(widget).getComponent<engine::RawImage>()->texture();
  }
  std::shared_ptr<engine::Texture> picture;
};

TEST(Screenshot, TheCaptureLandsInTheDataFolderAndThePreviewShowsItASecondLater) {
  ScreenshotScreen screen;
  auto& a = screen.actions();
  screen.object("btnScreenshot").setActive(true);
  screen.press("btnScreenshot");  // the scene binds it to MakeScreenshot
  ASSERT_TRUE(FileStore::fileExists(screen.file()));
  EXPECT_EQ(screen.device->captures().back().path, "Stand_Virtual.jpg");
  testsupport::runSeconds(screen.runtime, 0.95);
  EXPECT_FALSE(screen.shown("bgPreview"));
  testsupport::runSeconds(screen.runtime, 0.1);
  ASSERT_TRUE(screen.shown("bgPreview"));
  ASSERT_TRUE(a.texture);
  EXPECT_EQ(a.texture->width(), 30);
  EXPECT_EQ(a.texture->height(), 20);
  EXPECT_EQ(screen.previewPicture("bgPreview/previewScreenshot"), a.texture);
  EXPECT_EQ(a.bytes, FileStore::readAllBytes(screen.file()));
  EXPECT_FALSE(screen.shown("bgPreviewBC"));

  // A second screenshot while the preview is open overwrites the file; its own routine shows
  // the new picture a second later.
  screen.showScreen(40, 10);
  a.MakeScreenshot();
  auto fresh = engine::Texture::create(1, 1);
  ASSERT_TRUE(fresh->loadImage(FileStore::readAllBytes(screen.file())));
  EXPECT_EQ(fresh->width(), 40);
  EXPECT_EQ(a.texture->width(), 30);
  testsupport::runSeconds(screen.runtime, 1.05);
  EXPECT_EQ(a.texture->width(), 40);
  EXPECT_EQ(screen.previewPicture("bgPreview/previewScreenshot")->height(), 10);

  // The barcode screen's variant fills its own panel and buffers from the same file.
  a.MakeScreenshotCB();
  testsupport::runSeconds(screen.runtime, 1.05);
  EXPECT_TRUE(screen.shown("bgPreviewBC"));
  ASSERT_TRUE(a.textureCB);
  EXPECT_NE(a.textureCB, a.texture);
  EXPECT_EQ(a.textureCB->width(), 40);
  EXPECT_EQ(screen.previewPicture("bgPreviewBC/previewScreenshotCB"), a.textureCB);

  a.ClosePreview();
  EXPECT_FALSE(FileStore::fileExists(screen.file()));
  EXPECT_FALSE(screen.shown("bgPreview"));
  EXPECT_FALSE(screen.shown("bgPreviewBC"));
}

TEST(Screenshot, ClosingBeforeThePreviewAppearsDeletesTheFileAndShowsNothing) {
  ScreenshotScreen screen;
  auto& a = screen.actions();
  a.MakeScreenshot();
  testsupport::runSeconds(screen.runtime, 0.5);
  engine::Log::instance().clear();
  a.ClosePreview();
  EXPECT_FALSE(FileStore::fileExists(screen.file()));
  testsupport::runSeconds(screen.runtime, 1);
  EXPECT_FALSE(screen.shown("bgPreview"));
  EXPECT_FALSE(a.texture);
  // The routine ended at the read; closing again with no file and nothing shown does nothing.
  a.ClosePreview();
  EXPECT_FALSE(screen.shown("bgPreview"));
}

TEST(Screenshot, ClosePreviewOnAScreenWithOnePanelHidesThatOneAndSkipsTheOther) {
  for (const char* absent : {"bgPreviewBC", "bgPreview"}) {
    ScreenshotScreen screen;
    auto& a = screen.actions();
    const std::string present = std::string(absent) == "bgPreview" ? "bgPreviewBC" : "bgPreview";
    screen.runtime.scene()->destroy(screen.object(absent));
    screen.runtime.frame();
    screen.object(present).setActive(true);
    engine::Log::instance().clear();
    a.ClosePreview();
    EXPECT_FALSE(screen.shown(present)) << absent;
    for (const auto& line : engine::Log::instance().lines())
      EXPECT_NE(line.level, engine::LogLevel::Error) << absent << ": " << line.message;
  }
}

TEST(Screenshot, ShareHandsTheFilesFullPathToTheShareDialogAndLinksOpenInTheBrowser) {
  ScreenshotScreen screen;
  auto& a = screen.actions();
  a.Share();  // passed on whether or not the file exists
  ASSERT_EQ(screen.device->shares().size(), 1u);
  EXPECT_EQ(screen.device->shares()[0],
            (engine::RecordingDeviceServices::Share{screen.file(), "", ""}));

  a.GoToLink("https://fair.test/stand?id=7&x=a b");  // a blank: refused, not opened
  a.GoToLink("https://fair.test/stand?id=7");
  a.GoToLink("file:///etc/passwd");
  EXPECT_EQ(screen.device->openedUrls(), std::vector<std::string>{"https://fair.test/stand?id=7"});
  EXPECT_EQ(screen.device->refusedUrls().size(), 2u);
}

}  // namespace
