// The camera picture behind the app's screens in a run with --camera pictures:DIR: real PNG files
// read on the camera's own thread, drawn offscreen behind the scan screen as the captures show it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>

#include "app/shell/menu_manager.h"
#include "ar/ar_camera.h"
#include "ar/ar_engine.h"
#include "engine/core/scene.h"
#include "engine/render/gl_renderer.h"
#include "engine/storage/file_store.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_layout.h"
#include "host/app_session.h"
#include "tests/support/temp_folder.h"

namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb kOrange{255, 128, 0}, kMagenta{255, 0, 255};
constexpr Rgb kSquares[] = {{0, 200, 0}, {250, 230, 20}};  // the centre square of each picture

// A 4:3 camera picture (320×240): orange, magenta bands on its left and right quarters, a square
// of 40×40 at its centre in the picture's own colour.
void writePicture(const std::string& file, Rgb square) {
  auto bgr = [](Rgb c) { return cv::Scalar(c[2], c[1], c[0]); };
  cv::Mat m(240, 320, CV_8UC3, bgr(kOrange));
  m(cv::Rect(0, 0, 80, 240)).setTo(bgr(kMagenta));
  m(cv::Rect(240, 0, 80, 240)).setTo(bgr(kMagenta));
  m(cv::Rect(140, 100, 40, 40)).setTo(bgr(square));
  ASSERT_TRUE(cv::imwrite(file, m));
}

bool near(const std::array<std::uint8_t, 4>& a, Rgb b, int tolerance = 6) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

std::string str(const std::array<std::uint8_t, 4>& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

Rgb neutral() {
  const engine::Color c = engine::GlRenderer::kNeutralBackground;
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

// The scan screen (the walkthrough already seen) at 270×480 looking through a folder of two
// pictures shown 20 times a second.
class CameraBackgroundTest : public testing::Test {
 protected:
  CameraBackgroundTest() {
    writePicture(folder.str() + "/1.png", kSquares[0]);
    writePicture(folder.str() + "/2.png", kSquares[1]);
    engine::FileStore::createFolder(folder.str() + "/install/data");
    engine::FileStore::writeAllText(folder.str() + "/install/data/WT", "Ok");
    camera::CameraSpec spec = camera::CameraSpec::parse("pictures:" + folder.str());
    spec.fps = 20;
    host::AppSession::Options options;
    options.installDir = folder.str() + "/install";
    options.screen = {270, 480};
    options.camera = spec;
    session = std::make_unique<host::AppSession>(std::move(options));
    session->start(0);
    // The camera's first picture, however slow a loaded machine is to read it (a capture waits
    // for it only 2 s, once).
    session->cameraBackground().awaitFirstFrame(std::chrono::seconds(30));
  }

  // The pixel at (x, y) from the top left of the screen as a capture shows it now.
  std::array<std::uint8_t, 4> at(int x, int y) {
    if (!shot) shot = session->drawScreen();
    return shot->pixel(x, y);
  }
  void nextFrame() {
    session->runtime().frame();
    shot = nullptr;
  }
  // Which picture the square at the screen's centre (80×80 at this scale) shows, or -1.
  int pictureShown() {
    for (int i = 0; i < 2; ++i)
      if (near(at(135 - 30, 240 - 30), kSquares[i])) return i;
    return -1;
  }

  testsupport::TempFolder folder;
  std::unique_ptr<host::AppSession> session;
  std::shared_ptr<engine::Texture> shot;
};

TEST_F(CameraBackgroundTest, TheScanScreenShowsTheCameraAspectFilledWithItsUiOver) {
  ASSERT_TRUE(shot = session->drawScreen());
  ASSERT_NE(pictureShown(), -1) << str(at(105, 210));
  const Rgb square = kSquares[pictureShown()];
  // The picture's height fills the screen's (scale 2); its middle 135 columns cover the width,
  // so the magenta quarters are cut away and the square stays square.
  const struct {
    int x, y;
    Rgb expected;
  } points[] = {
      {135 - 36, 240 + 30, square},
      {135 + 36, 240 + 30, square},
      {135 + 30, 240 - 36, square},
      {135 - 44, 240 + 30, kOrange},
      {135 + 44, 240 + 30, kOrange},
      {135 + 30, 240 - 44, kOrange},
      {2, 300, kOrange},
      {267, 300, kOrange},
  };
  for (const auto& p : points)
    EXPECT_TRUE(near(at(p.x, p.y), p.expected)) << p.x << "," << p.y << ": " << str(at(p.x, p.y));

  // The scan button is drawn over the picture in its own colour.
  engine::GameObject* button = session->find("BG/btnScan");
  ASSERT_TRUE(button);
  const engine::Rect r = engine::UiLayout({270, 480}).rectOf(*button);
  const engine::Color c = button->getComponent<engine::Image>()->color();
  const Rgb colour{static_cast<int>(std::lround(c.r * 255)),
                   static_cast<int>(std::lround(c.g * 255)),
                   static_cast<int>(std::lround(c.b * 255))};
  const int bx = static_cast<int>(r.x + 4), by = 479 - static_cast<int>(r.y + r.height / 2);
  EXPECT_TRUE(near(at(bx, by), colour)) << str(at(bx, by));
}

TEST_F(CameraBackgroundTest, ANewCameraFrameRedrawsAndAReleasedCameraLeavesTheNeutralBackground) {
  ASSERT_TRUE(shot = session->drawScreen());
  const int first = pictureShown();
  ASSERT_NE(first, -1);
  // The other picture comes within a few camera frames, and the capture follows it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (pictureShown() == first && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    nextFrame();
  }
  EXPECT_EQ(pictureShown(), 1 - first);

  // The main menu's switch to the code scanner releases the AR camera: no camera picture.
  auto* arCamera = session->find("ARCamera")->getComponent<ar::ArCamera>();
  arCamera->setEnabled(false);
  nextFrame();
  EXPECT_TRUE(near(at(2, 300), neutral())) << str(at(2, 300));
  EXPECT_EQ(pictureShown(), -1);
  arCamera->setEnabled(true);
  nextFrame();
  EXPECT_TRUE(near(at(2, 300), kOrange)) << str(at(2, 300));

  // The menu's QR mode: the AR camera goes off and the code scanner's camera shows the picture.
  session->find("MenuLayer")->getComponent<app::MenuManager>()->GoToScanQR();
  nextFrame();
  EXPECT_FALSE(arCamera->cameraRunning());
  EXPECT_TRUE(session->cameraBackground().picture());
}

TEST_F(CameraBackgroundTest, TheAppsScreenshotShowsTheCameraPictureToo) {
  session->runtime().device().captureScreen("Stand_Virtual.jpg");
  auto shot = engine::Texture::create(1, 1);
  ASSERT_TRUE(shot->loadImage(
      engine::FileStore::readAllBytes(folder.str() + "/install/data/Stand_Virtual.jpg")));
  EXPECT_EQ(shot->width(), 270);
  EXPECT_TRUE(near(shot->pixel(2, 300), kOrange, 24)) << str(shot->pixel(2, 300));
}

// A capture right after the start waits for the camera's first frame instead of showing grey
// (the picture is still being read when the source has just started), but only once and only
// while the screen's camera runs.
TEST(CameraBackground, TheFirstCaptureWaitsOnceForTheCamerasFirstFrame) {
  testsupport::TempFolder folder;
  writePicture(folder.str() + "/1.png", kSquares[0]);
  engine::Engine engine;
  ar::ArEngine arEngine(engine);
  engine.registerScene(
      0, "AR", [](engine::Scene& s) { s.createObject("ARCamera").addComponent<ar::ArCamera>(); });
  engine.loadSceneNow(0);
  camera::CameraSource source(camera::CameraSpec::parse("pictures:" + folder.str()));
  host::CameraBackground background(engine, &source);
  EXPECT_TRUE(background.awaitFirstFrame(std::chrono::seconds(5)));
  ASSERT_TRUE(background.picture());
  EXPECT_EQ(background.picture()->width, 320);
  EXPECT_EQ(background.picture()->format, engine::BackgroundPicture::Format::Bgr);

  // Released, the camera shows nothing from the next frame on.
  engine.scene()->findIncludingHidden("ARCamera")->getComponent<ar::ArCamera>()->setEnabled(false);
  engine.frame();
  EXPECT_FALSE(background.picture());
  EXPECT_FALSE(background.awaitFirstFrame(std::chrono::seconds(5)));
}

// A camera that stops (here: a folder shown once, or with no picture at all) says so across the
// scan screen: a dark band with a white line of text two fifths down, over its last picture.
TEST(CameraBackground, ACameraThatStopsSaysSoAcrossTheScreen) {
  for (const bool hasPicture : {true, false}) {
    SCOPED_TRACE(hasPicture ? "a folder shown once" : "an empty folder");
    testsupport::TempFolder folder;
    engine::FileStore::createFolder(folder.str() + "/pictures");
    if (hasPicture) writePicture(folder.str() + "/pictures/1.png", kSquares[0]);
    engine::FileStore::createFolder(folder.str() + "/install/data");
    engine::FileStore::writeAllText(folder.str() + "/install/data/WT", "Ok");
    camera::CameraSpec spec = camera::CameraSpec::parse("pictures:" + folder.str() + "/pictures");
    spec.loop = false;
    host::AppSession::Options options;
    options.installDir = folder.str() + "/install";
    options.screen = {270, 480};
    options.camera = spec;
    host::AppSession session(std::move(options));
    session.start(0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (session.cameraSource()->isRunning() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(session.cameraSource()->isRunning());
    session.runtime().frame();
    const auto picture = session.cameraBackground().picture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->notice, host::CameraBackground::kStoppedNotice);

    auto shot = session.drawScreen();
    ASSERT_TRUE(shot);
    const Rgb behind = hasPicture ? kOrange : neutral();
    EXPECT_TRUE(near(shot->pixel(2, 300), behind)) << str(shot->pixel(2, 300));  // below the band
    // The band darkens what is behind it; the text in it is white.
    const auto band = shot->pixel(2, 192);
    for (int i = 0; i < 3; ++i) EXPECT_LT(band[i], behind[i] / 2 + 8) << str(band);
    int white = 0;
    for (int y = 150; y < 235; ++y)
      for (int x = 0; x < 270; ++x) {
        const auto c = shot->pixel(x, y);
        white += c[0] > 200 && c[1] > 200 && c[2] > 200;
      }
    EXPECT_GT(white, 100) << "no text in the band";
  }
}

}  // namespace
