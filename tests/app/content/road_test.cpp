// The 3D road end to end against the real fair-server: a recognised logo of kind 10, its record
// from the server, the bundle downloaded from the server's files with the percentage on screen,
// the model on the logo, a tap that animates, a link that opens, a drag that turns, a pinch that
// resizes, and the loss of the logo with a new recognition that removes the model.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/content/zoom_touch.h"
#include "engine/assets/image_encoding.h"
#include "engine/assets/texture.h"
#include "engine/storage/file_store.h"
#include "server/fair_server.h"
#include "server/settings.h"
#include "server/store.h"
#include "tests/app/content/model_screen.h"
#include "tests/support/fair_server_settings.h"

namespace {

namespace fs = std::filesystem;

// fair-server on 127.0.0.1 with ephemeral ports, its store and content folder in `folder`.
struct FairServerRun {
  explicit FairServerRun(const fs::path& folder) {
    settings = testsupport::loopbackFairSettings(folder);
    store = fairserver::Store::open(settings.db, 2);
    store->migrate();
  }
  void start() {
    server = std::make_unique<fairserver::FairServer>(settings, *store);
    server->start();
  }
  ~FairServerRun() {
    if (server) server->stop();
  }
  fairserver::Settings settings;
  std::unique_ptr<fairserver::Store> store;
  std::unique_ptr<fairserver::FairServer> server;
};

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  engine::FileStore::writeAllBytes(path.string(), bytes);
}

TEST(ThreeDRoad, FromTheRecognisedLogoToTheModelAndBack) {
  testsupport::TempFolder folder;
  FairServerRun fair(folder.path());
  const std::string links = R"(["", "", "", "https://fair.test/wines"])";
  writeFile(fair.settings.content / "bundles/stand.bundle",
            contenttest::standBundle(contenttest::allBehaviours(links, 0.05)));
  auto picture = engine::Texture::create(32, 18);
  picture->fill({120, 40, 60, 255});
  writeFile(fair.settings.content / "images/stand.jpg", engine::encodeJpeg(*picture));
  fairserver::Content content;
  fairserver::Target target;
  target.uniqueId = "b0d3";
  target.name = "bodegas_logo";
  target.targetId = 301;
  target.kind = 10;
  target.assetAndroid = "bundles/stand.bundle";
  target.assetJpg = "images/stand.jpg";
  content.exhibitors.push_back({"bodegas", "Bodegas", "A03", {target}, {}});
  fair.store->replaceContent(content);
  fair.start();

  apptest::ScanScreen screen(fair.server->httpUrl());
  app::IBAssetBundleManager::UnloadAll();
  screen.press("ClickOnScreenToScan");
  screen.recognise("b0d3", "bodegas_logo");
  screen.status(ar::TrackingStatus::Tracked);

  // The download's percentage shows on the screen until the model is there.
  std::vector<std::string> shown;
  ASSERT_TRUE(testsupport::runUntilReal(screen.runtime, [&] {
    const std::string p = screen.text("downloadProgress");
    if (!p.empty() && (shown.empty() || shown.back() != p)) shown.push_back(p);
    const engine::GameObject& model = screen.object("CloudTarget/model");
    return model.activeSelf() && model.childCount() == 1 &&
           model.getComponent<app::ZoomTouch>() != nullptr;
  }));
  screen.settle();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "0%");
  EXPECT_EQ(screen.text("downloadProgress"), "");
  EXPECT_EQ(screen.object("CloudTarget/model/Model").localScale, (engine::Vec3{1.3f, 1.3f, 1.3f}));
  EXPECT_TRUE(engine::FileStore::fileExists(screen.dataFile("/Images/stand.jpg")));

  auto pointOf = [&](const std::string& path) {
    const engine::Camera* camera = engine::Camera::main(screen.runtime);
    const engine::Vec3 p = camera->worldToScreenPoint(engine::worldPosition(screen.object(path)));
    return engine::Vec2{p.x, p.y};
  };
  auto& input = screen.runtime.touchInput();
  auto touch = [&](engine::Vec2 at) {
    input.fingerDown(0, at);
    screen.runtime.frame();
    input.fingerUp(0);
    screen.runtime.frame();
  };
  engine::GameObject& stand = screen.object("CloudTarget/model/Model/Stand");

  // A tap on "Logo2": "Value" becomes 2 half a second later and the board's clip plays.
  touch(pointOf("CloudTarget/model/Model/Stand/Logo2"));
  testsupport::runSeconds(screen.runtime, 0.55);
  auto* animator = stand.getComponent<engine::Animator>();
  EXPECT_EQ(animator->getInteger("Value"), 2);
  ASSERT_NE(animator->playing(), nullptr);
  EXPECT_EQ(animator->playing()->name(), "Nod2");

  // A touch on the sign "Logo4" opens the wine page 0.1 s later.
  touch(pointOf("CloudTarget/model/Model/Stand/Logo4"));
  testsupport::runSeconds(screen.runtime, 0.15);
  ASSERT_FALSE(screen.device->openedUrls().empty());
  EXPECT_EQ(screen.device->openedUrls().back(), "https://fair.test/wines");

  // A drag of 40 pixels to the right over 4 frames turns the stand 20 degrees about its y axis.
  const engine::Vec2 from{100, 300};
  input.fingerDown(0, from);
  screen.runtime.frame();
  for (int i = 1; i <= 4; ++i) {
    input.fingerMove(0, {from.x + 10.0f * static_cast<float>(i), from.y});
    screen.runtime.frame();
  }
  input.fingerUp(0);
  screen.runtime.frame();
  EXPECT_NEAR(stand.localEulerAngles.y, 20, 1e-3);

  // A pinch: the fingers close in 3 steps; down and lift frames grow, the 3 closing frames shrink.
  input.fingerDown(0, {400, 960});
  input.fingerDown(1, {680, 960});
  screen.runtime.frame();
  for (int i = 1; i <= 3; ++i) {
    input.fingerMove(0, {400.0f + 20 * static_cast<float>(i), 960});
    input.fingerMove(1, {680.0f - 20 * static_cast<float>(i), 960});
    screen.runtime.frame();
  }
  input.fingerUp(0);
  input.fingerUp(1);
  screen.runtime.frame();
  EXPECT_NEAR(stand.localScale.x, 1.0f + 0.05f - 3 * 0.05f + 0.05f, 1e-5f);

  // The logo leaves the view, then a new recognition's reset pass removes the model.
  screen.status(ar::TrackingStatus::NoPose);
  EXPECT_EQ(screen.runtime.settings().getString("LostModel"), "true");
  screen.press("BG/ResetScan");  // scanning again: the tracker restarts 0.1 s later
  testsupport::runSeconds(screen.runtime, 0.2);
  screen.recognise("b0d3", "bodegas_logo");
  testsupport::runFrames(screen.runtime, 2);
  EXPECT_FALSE(screen.shown("CloudTarget/model"));
  EXPECT_EQ(screen.object("CloudTarget/model").childCount(), 0u);
  EXPECT_EQ(screen.object("CloudTarget/model").getComponent<app::ZoomTouch>(), nullptr);
  EXPECT_EQ(screen.text("txtScan"), app::Actions::kScanHint);
  app::IBAssetBundleManager::UnloadAll();
}

}  // namespace
