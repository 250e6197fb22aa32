// The bundle cache: one table of downloaded bundles for the process, keyed by address and
// version, filled by a download routine that wipes the settings and shows the percentage on every
// frame it runs.
#include <gtest/gtest.h>

#include "app/content/ib_asset_bundle_manager.h"
#include "engine/assets/model_asset.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/device/recording_device_services.h"
#include "engine/render/mesh_renderer.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/label.h"
#include "tests/app/content/model_fixture.h"
#include "tests/support/frame_driver.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"

using app::IBAssetBundleManager;
using testsupport::Reply;

namespace {

// A runtime with one object that owns the download routines and the progress label.
class BundleCache : public testing::Test {
 protected:
  void SetUp() override {
    // The bundle table is static and outlives a single test, so it is emptied before and after. A
    // leftover entry would let a download end without a request and upset the request counts.
    IBAssetBundleManager::UnloadAll();
    engine::Log::instance().clear();
    auto recording = std::make_unique<engine::RecordingDeviceServices>();
    // The raw pointer is taken before the move hands ownership to the runtime, and it stays usable
    // as long as the runtime keeps this device.
    device = recording.get();
    runtime.setDevice(std::move(recording));
    runtime.registerScene(0, "bundles", [this](engine::Scene& s) {
      engine::GameObject& o = s.createObject("downloadProgress");
      label = &o.addComponent<engine::Label>("before");
    });
    // Loading the scene runs the builder above, which sets label; until then it is null and
    // download() has nothing to start a routine on.
    runtime.loadSceneNow(0);
  }
  void TearDown() override { IBAssetBundleManager::UnloadAll(); }

  engine::RoutineHandle download(const std::string& url, int version = 0) {
    return label->startRoutine(IBAssetBundleManager::downloadAssetBundle(url, version, label));
  }
  // Frames until the routine has ended (real time: the server is real).
  void finish(const engine::RoutineHandle& routine) {
    ASSERT_TRUE(testsupport::runUntilReal(runtime, [&] { return routine.isDone(); }));
  }
  std::string serve(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::size_t chunks = 1) {
    Reply reply{.body = contenttest::asText(bytes), .contentType = "application/zip"};
    if (chunks > 1) {
      // The piece size is taken past the exact share, so the body needs at most the asked number
      // of pieces and the size is never zero. For example, 1000 bytes in 6 chunks give 1000 / 6 +
      // 1 = 167: five pieces of 167 and a last one of 165.
      reply.trickleChunk = bytes.size() / chunks + 1;
      reply.trickleEvery = std::chrono::milliseconds(40);
    }
    server.route(path, reply);
    return server.url(path);
  }

  testsupport::HttpFixture server;
  testsupport::TempFolder install;
  // Declared after the folder because its initializer reads the folder's path, and members are
  // built in declaration order. Destruction runs in reverse, so the runtime goes before the folder
  // and the server.
  engine::Runtime runtime{install.str()};
  engine::RecordingDeviceServices* device = nullptr;
  engine::Label* label = nullptr;
};

TEST_F(BundleCache, EveryFrameOfADownloadWipesTheSettingsAsksForACollectionAndShowsThePercentage) {
  const std::string url = serve("/b/stand.bundle", contenttest::standBundle(), 6);
  engine::SettingsStore& settings = runtime.settings();
  settings.setInt("AwType", 10);
  const engine::RoutineHandle routine = download(url);
  // The first pass ran inside the start: the key written before it is gone.
  EXPECT_FALSE(settings.hasKey("AwType"));
  std::vector<std::string> shown;
  int downloadFrames = 0;
  // The stop condition doubles as a probe: it first checks the effect of the last pass, then
  // writes a fresh key for the next pass to wipe. With the write placed first, the check would
  // find its own key and fail.
  ASSERT_TRUE(testsupport::runUntilReal(runtime, [&] {
    const std::string text = label->text();
    if (!text.empty() && text.back() == '%') {
      ++downloadFrames;
      // A key written in the frame after the routine's pass is wiped by the next pass.
      EXPECT_FALSE(settings.hasKey("LostModel")) << "frame " << downloadFrames;
      // Repeats in a row are collapsed, so 0%, 0%, 20% adds two entries. More than two entries
      // therefore means that the percentage changed at least twice.
      if (shown.empty() || shown.back() != text) shown.push_back(text);
    }
    settings.setString("LostModel", "true");
    return routine.isDone();
  }));
  EXPECT_GT(shown.size(), 2u) << "the percentage moves while the bytes trickle in";
  EXPECT_EQ(shown.front(), "0%");
  // A lower bound, since a pass that leaves other text on the label is not counted in
  // downloadFrames but may ask for a collection too.
  EXPECT_GE(device->garbageCollections(), downloadFrames);
  EXPECT_EQ(label->text(), "") << "a finished download empties the label";
  EXPECT_TRUE(settings.hasKey("LostModel")) << "no wipe once the download is done";
  ASSERT_NE(IBAssetBundleManager::getAssetBundle(url, 0), nullptr);
  EXPECT_EQ(IBAssetBundleManager::getAssetBundle(url, 0)->getAllAssetNames(),
            (std::vector<std::string>{"assets/stand.prefab.glb", "assets/stand.json"}));
}

TEST_F(BundleCache, AHeldKeyEndsAfterOneFrameAndVersionsAreKeptApart) {
  const std::string url = serve("/b/stand.bundle", contenttest::standBundle());
  finish(download(url, 0));
  EXPECT_EQ(IBAssetBundleManager::keyOf(url, 0), url + "0");
  label->setText("kept");
  runtime.settings().setInt("AwType", 10);
  const std::uint64_t before = runtime.frameCount();
  const engine::RoutineHandle again = download(url, 0);
  EXPECT_FALSE(again.isDone());
  runtime.frame();
  EXPECT_TRUE(again.isDone());
  EXPECT_EQ(runtime.frameCount(), before + 1);
  EXPECT_EQ(label->text(), "kept");
  EXPECT_EQ(runtime.settings().getInt("AwType"), 10) << "no download, no wipe";
  EXPECT_EQ(server.requestsTo("/b/stand.bundle").size(), 1u);

  finish(download(url, 3));
  // The same address under version 3 is a second key, so the table grows to two entries with
  // separate bundles, though the bytes served are the same.
  EXPECT_EQ(IBAssetBundleManager::dictAssetBundleRefs.size(), 2u);
  EXPECT_NE(IBAssetBundleManager::getAssetBundle(url, 3), nullptr);
  EXPECT_NE(IBAssetBundleManager::getAssetBundle(url, 3),
            IBAssetBundleManager::getAssetBundle(url, 0));
  EXPECT_EQ(IBAssetBundleManager::getAssetBundle(url, 7), nullptr);
}

TEST_F(BundleCache, AFailedDownloadLeavesItsErrorAndNoEntry) {
  const engine::RoutineHandle routine = download(server.url("/b/missing.bundle"));
  finish(routine);
  EXPECT_EQ(label->text(), "404 Not Found");
  EXPECT_EQ(IBAssetBundleManager::dictAssetBundleRefs.size(), 0u);
}

TEST_F(BundleCache, DataThatFormsNoBundleIsAnEntryWithoutOneUntilUnloadAll) {
  const std::string bad = serve("/b/bad.bundle", {'n', 'o', 't', ' ', 'z', 'i', 'p'});
  finish(download(bad));
  EXPECT_EQ(label->text(), "");
  EXPECT_EQ(IBAssetBundleManager::dictAssetBundleRefs.size(), 1u);
  // A null result alone cannot tell an absent key from a key held without a bundle; the size check
  // before it makes the difference.
  EXPECT_EQ(IBAssetBundleManager::getAssetBundle(bad, 0), nullptr);
  // Held without a bundle: a later download of the same key does not try again.
  finish(download(bad));
  EXPECT_EQ(server.requestsTo("/b/bad.bundle").size(), 1u);

  const std::string good = serve("/b/stand.bundle", contenttest::standBundle());
  finish(download(good));
  IBAssetBundleManager::UnloadAll();
  EXPECT_EQ(IBAssetBundleManager::dictAssetBundleRefs.size(), 0u);
  EXPECT_EQ(IBAssetBundleManager::getAssetBundle(good, 0), nullptr);
  // SetUp cleared the log, so the count covers this test only. Two entries were unloaded, one good
  // and one without a bundle, and each matching line adds 1.
  int qwerty = 0;
  for (const auto& line : engine::Log::instance().lines()) qwerty += line.message == "QWERTY";
  EXPECT_EQ(qwerty, 1) << "one line for the one entry without a bundle";
  IBAssetBundleManager::UnloadAll();  // an empty table: nothing happens
}

TEST_F(BundleCache, UnloadAllTakesTheMeshesFromModelsMadeFromTheBundles) {
  const std::string url = serve("/b/stand.bundle", contenttest::standBundle());
  finish(download(url));
  auto bundle = IBAssetBundleManager::getAssetBundle(url, 0);
  auto asset = bundle->loadModelAsset("assets/stand.prefab.glb");
  ASSERT_NE(asset, nullptr) << bundle->lastError();
  engine::GameObject& copy = asset->instantiate(*runtime.scene());
  auto* board = copy.find("Stand/Logo1")->getComponent<engine::MeshRenderer>();
  // Checked before the unload, so that the null mesh at the end can be put down to UnloadAll.
  ASSERT_NE(board->mesh(), nullptr);
  IBAssetBundleManager::UnloadAll();
  EXPECT_TRUE(bundle->unloaded());
  EXPECT_EQ(board->mesh(), nullptr) << "the model keeps its objects and loses its mesh";
}

}  // namespace
