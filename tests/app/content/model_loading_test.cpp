// Model loading on the scan screen: a kind-10 record's bundle becomes the model on the target,
// configured from its settings; failures caused by something missing are retried a bounded
// number of times, other failures abandon the load.
#include <gtest/gtest.h>

#include "app/content/assets_open_links.h"
#include "app/content/click_asset.h"
#include "app/content/rotate_touch.h"
#include "app/content/zoom_touch.h"
#include "engine/render/mesh_renderer.h"
#include "tests/app/content/model_screen.h"
#include "tests/support/gltf_builder.h"

using contenttest::ModelScreen;

namespace {

const char* const kOnlyZoom =
    R"({"zoomIsActive": true, "zoomSpeed": 0.05, "mainGameObject": "Stand"})";

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(ModelLoading, TheBundlesModelIsShownOnTheTargetWithItsBehaviours) {
  ModelScreen s;
  s.screen.runtime.settings().setString("LostModel", "true");
  s.load(contenttest::standBundle(contenttest::allBehaviours(), 1.0f));
  engine::GameObject& model = s.model();
  EXPECT_TRUE(model.activeSelf());
  EXPECT_TRUE(model.getComponent<engine::MeshRenderer>()->enabled());
  ASSERT_EQ(model.childCount(), 1u);
  const engine::GameObject& clone = model.child(0);
  EXPECT_EQ(clone.name(), "Model");
  EXPECT_EQ(clone.localScale, (engine::Vec3{1.3f, 1.3f, 1.3f}));
  EXPECT_NE(model.getComponent<app::ZoomTouch>(), nullptr);
  EXPECT_NE(model.getComponent<app::RotateTouch>(), nullptr);
  EXPECT_NE(model.getComponent<app::ClickAsset>(), nullptr);
  EXPECT_NE(model.getComponent<app::AssetsOpenLinks>(), nullptr);
  EXPECT_EQ(s.screen.actions().finalName, "assets/stand.prefab.glb");
  EXPECT_EQ(s.screen.actions().setingVar, "assets/stand.json");
  EXPECT_EQ(s.screen.text("downloadProgress"), "");
  EXPECT_EQ(s.screen.runtime.settings().getInt("AwType"), 0)
      << "the download's wipe removed what the dispatch wrote after it began";
  EXPECT_FALSE(s.screen.runtime.settings().hasKey("LostModel"));
}

TEST(ModelLoading, ACachedBundleIsProcessedInsideTheDispatchersCall) {
  ModelScreen s;
  const std::string url = s.serve("/b/stand.bundle", contenttest::standBundle(kOnlyZoom));
  s.dispatch(url);
  s.screen.settle();
  s.screen.object("downloadProgress").getComponent<engine::Label>()->setText("untouched");
  const std::uint64_t frame = s.screen.runtime.frameCount();
  s.dispatch(url);
  // No frame has run: the new clone is already there, its behaviours configured.
  EXPECT_EQ(s.screen.runtime.frameCount(), frame);
  EXPECT_EQ(s.model().childCount(), 2u);
  EXPECT_EQ(s.screen.text("downloadProgress"), "untouched");
  EXPECT_EQ(s.screen.server.requestsTo("/b/stand.bundle").size(), 1u);
  // The earlier model was a child of the hidden container, so the search for a shown "Model"
  // missed it: it stays as the first child and the new clone goes at the end of the frame.
  const engine::GameObject* first = &s.model().child(0);
  s.screen.runtime.frame();
  ASSERT_EQ(s.model().childCount(), 1u);
  EXPECT_EQ(&s.model().child(0), first);
  EXPECT_EQ(s.model().child(0).localScale, (engine::Vec3{1.3f, 1.3f, 1.3f}));
}

TEST(ModelLoading, WhichAssetsAreModelAndSettingsFollowTheirNames) {
  struct Case {
    const char* what;
    std::vector<contenttest::BundleFile> files;
    bool shown;
    float scale;  // of the clone, when shown
  };
  const std::string settings = kOnlyZoom;
  const auto glb1 = contenttest::standGlb(1.0f);
  const auto glb2 = contenttest::standGlb(2.0f);
  const Case cases[] = {
      {"the last model asset wins",
       {{"assets/a.prefab.glb", glb1},
        {"assets/b.prefab.glb", glb2},
        {"assets/s.json", bytesOf(settings)}},
       true,
       2.3f},
      {"more dots after the prefab piece still make a model asset",
       {{"stand.prefab.v2.glb", glb1}, {"stand.json", bytesOf(settings)}},
       true,
       1.3f},
      {"a dot in a folder part makes the second piece part of the path",
       {{"assets/v1.2/stand.prefab.glb", glb1}, {"assets/stand.json", bytesOf(settings)}},
       false,
       0},
  };
  for (const Case& c : cases) {
    ModelScreen s;
    s.load(contenttest::zipOf(c.files));
    if (!c.shown) {
      EXPECT_FALSE(s.model().activeSelf()) << c.what;
      EXPECT_EQ(s.model().childCount(), 0u) << c.what;
      EXPECT_EQ(s.logLinesContaining("has no model asset named \"\""), 1) << c.what;
      continue;
    }
    ASSERT_EQ(s.model().childCount(), 1u) << c.what;
    EXPECT_EQ(s.model().child(0).localScale, (engine::Vec3{c.scale, c.scale, c.scale})) << c.what;
  }
}

TEST(ModelLoading, ARecordOfTwoMembersAndABundleWithoutSettingsShowsNothing) {
  ModelScreen s;
  s.load(contenttest::zipOf({{"assets/stand.prefab.glb", contenttest::standGlb()}}));
  EXPECT_FALSE(s.model().activeSelf());
  EXPECT_FALSE(s.model().getComponent<engine::MeshRenderer>()->enabled());
  EXPECT_EQ(s.model().childCount(), 1u) << "cloned, not shown";
  EXPECT_EQ(s.model().getComponent<app::ZoomTouch>(), nullptr);
}

// A model asset that fails its checks is no model: the load is abandoned, with the reason.
TEST(ModelLoading, AModelThatFailsItsChecksAbandonsTheLoadWithItsReason) {
  struct Case {
    const char* what;
    void (*breakIt)(nlohmann::json& gltf);
    const char* reason;
  };
  const Case cases[] = {
      {"a buffer outside the bundle",
       [](nlohmann::json& g) { g["buffers"][0]["uri"] = "../../../etc/passwd"; },
       "which leaves its folder"},
      {"a node cycle", [](nlohmann::json& g) { g["nodes"][1]["children"].push_back(0); },
       "appears twice in the tree"},
      {"an accessor past its buffer view",
       [](nlohmann::json& g) { g["accessors"][0]["count"] = 1000000; }, "reaches outside"},
  };
  for (const Case& c : cases) {
    ModelScreen s;
    testsupport::GltfBuilder gltf;
    const int root = gltf.addNode("Root");
    const int part = gltf.addNode("Part", root);
    gltf.mesh(part, gltf.addBox("box"));
    c.breakIt(gltf.json());
    const auto settings = std::string(kOnlyZoom);
    s.load(contenttest::zipOf(
        {{"assets/m.prefab.glb", gltf.glb()}, {"assets/m.json", bytesOf(settings)}}));
    EXPECT_FALSE(s.model().activeSelf()) << c.what;
    EXPECT_EQ(s.model().childCount(), 0u) << c.what;
    EXPECT_EQ(s.logLinesContaining("; retry "), 0) << c.what << ": abandoned, not retried";
    EXPECT_EQ(s.logLinesContaining("the model asset \"assets/m.prefab.glb\" of the bundle from "),
              1)
        << c.what;
    EXPECT_GE(s.logLinesContaining(c.reason), 1) << c.what;
  }
}

// A failing load of the same record is retried 3 times; then the loader hides and the message
// panel says the content could not be loaded. Every retry is logged with its reason.
TEST(ModelLoading, RetriesOfAFailingBundleAreBounded) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;  // empty: the address answers 404
    const char* reason;
    std::size_t requests;  // of the bundle's address
  };
  const auto good = contenttest::standBundle();
  std::vector<std::uint8_t> truncated(good.begin(),
                                      good.begin() + static_cast<long>(good.size() / 2));
  const Case cases[] = {
      {"a download that fails", {}, "the download failed", 4},
      {"not a zip", bytesOf("<html>not a bundle</html>"), "formed no bundle", 4},
      {"a truncated zip", truncated, "formed no bundle", 4},
      {"an entry name that leaves its folder",
       contenttest::zipOf({{"../stand.prefab.glb", contenttest::standGlb()}}), "formed no bundle",
       4},
      {"an entry that expands over 100:1",
       contenttest::zipOf({{"assets/stand.prefab.glb", std::vector<std::uint8_t>(4 << 20, 0)}}),
       "formed no bundle", 4},
      {"settings missing a value a flag needs",
       contenttest::standBundle(R"({"zoomIsActive": true, "mainGameObject": "Stand"})"),
       "zoomSpeed", 1},
  };
  for (const Case& c : cases) {
    ModelScreen s;
    const std::string url = c.bytes.empty() ? s.screen.server.url("/b/none.bundle")
                                            : s.serve("/b/none.bundle", c.bytes);
    s.dispatch(url);
    ASSERT_TRUE(testsupport::runUntilReal(s.screen.runtime, [&] {
      return s.screen.shown("MessageGO");
    })) << c.what;
    s.screen.settle();
    EXPECT_EQ(s.screen.text("MessageGO/txtMessage"),
              "No se pudo cargar el contenido 3D de este Target.")
        << c.what;
    EXPECT_FALSE(s.screen.shown("loader")) << c.what;
    for (int retry = 1; retry <= 3; ++retry)
      EXPECT_EQ(s.logLinesContaining("retry " + std::to_string(retry) + " of 3"), 1) << c.what;
    EXPECT_EQ(s.logLinesContaining(c.reason), 4) << c.what << ": three retries and the last word";
    EXPECT_EQ(s.logLinesContaining("could not be loaded after 3 retries"), 1) << c.what;
    // A bundle that did not download, or did not form a bundle, is not kept on the device; a
    // bundle with faulty settings is, and the retries read it from there.
    EXPECT_EQ(s.screen.server.requestsTo("/b/none.bundle").size(), c.requests) << c.what;
    EXPECT_EQ(app::IBAssetBundleManager::dictAssetBundleRefs.size(), 0u) << c.what;
  }
}

}  // namespace
