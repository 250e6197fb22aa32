// The model settings applied to a loaded model: each row of the failure table, as the load sees
// it through setupModelSettings, and the components configured up to the failure.
#include <gtest/gtest.h>

#include "app/content/assets_open_links.h"
#include "app/content/click_asset.h"
#include "app/content/rotate_touch.h"
#include "app/content/zoom_touch.h"
#include "tests/app/content/model_screen.h"

using contenttest::ModelScreen;

namespace {

// Configured and Abandoned are asserted alike below, with no retry line and no message; only the
// components left on the model can tell such rows apart. Retried means three retry lines in the
// log and then the message.
enum class Outcome { Configured, Retried, Abandoned };

struct Components {
  bool zoom = false, rotate = false, click = false, links = false;
};

// Fills the aggregate by position, so the four lookups must keep the order of the fields zoom,
// rotate, click, links: a swap would still compile.
Components componentsOn(const engine::GameObject& model) {
  return {model.getComponent<app::ZoomTouch>() != nullptr,
          model.getComponent<app::RotateTouch>() != nullptr,
          model.getComponent<app::ClickAsset>() != nullptr,
          model.getComponent<app::AssetsOpenLinks>() != nullptr};
}

TEST(ModelSettingsApplied, EachRowOfTheFailureTable) {
  struct Case {
    const char* row;
    const char* settings;
    Outcome outcome;
    // A component is added before its own companion members are read, so a row that fails on them
    // still leaves it: a zoomSpeed of "fast" gives zoom = true.
    Components added;
  };
  // A failing behaviour does not undo an earlier one. In the row with collidersNames [1], the zoom
  // is configured with 0.05, then ClickAsset is added and fails on the entry 1, so both zoom and
  // click stay.
  const Case cases[] = {
      {"all flags false", R"({"zoomIsActive": false, "openUrl": null})", Outcome::Configured, {}},
      {"link main object that names nothing",
       R"({"openUrl": true, "urlToOpen": {"colliders": ["Logo4"], "url": ["https://x.test"]}, "mainGameObject": "Nobody"})",
       Outcome::Configured,
       {.links = true}},
      {"not JSON", "zoomIsActive: true", Outcome::Retried, {}},
      {"not an object", "[true]", Outcome::Retried, {}},
      {"companion missing",
       R"({"zoomIsActive": true, "mainGameObject": "Stand"})",
       Outcome::Retried,
       {.zoom = true}},
      {"axis null",
       R"({"rotateObjectWhitTouch": true, "touchRotateAxys": {"x": null, "y": true, "z": false}, "mainGameObject": "Stand"})",
       Outcome::Retried,
       {.rotate = true}},
      {"list not an array",
       R"({"clickAssetBundle": true, "clickThisObjectAndAnimate": {"collidersNames": "Logo1"}, "mainGameObject": "Stand"})",
       Outcome::Retried,
       {.click = true}},
      {"listed name not found",
       R"({"clickAssetBundle": true, "clickThisObjectAndAnimate": {"collidersNames": ["Logo1", "Nobody"]}, "mainGameObject": "Stand"})",
       Outcome::Retried,
       {.click = true}},
      {"tap main object not found",
       R"({"clickAssetBundle": true, "clickThisObjectAndAnimate": {"collidersNames": ["Logo1"]}, "mainGameObject": "Nobody"})",
       Outcome::Retried,
       {.click = true}},
      {"flag not a boolean", R"({"zoomIsActive": "yes"})", Outcome::Abandoned, {}},
      {"companion not an object",
       R"({"rotateObjectWhitTouch": true, "touchRotateAxys": [true], "mainGameObject": "Stand"})",
       Outcome::Abandoned,
       {.rotate = true}},
      {"zoom speed not decimal",
       R"({"zoomIsActive": true, "zoomSpeed": "fast", "mainGameObject": "Stand"})",
       Outcome::Abandoned,
       {.zoom = true}},
      {"entry not a string",
       R"({"zoomIsActive": true, "zoomSpeed": "0.05", "clickAssetBundle": true, "clickThisObjectAndAnimate": {"collidersNames": [1]}, "mainGameObject": "Stand"})",
       Outcome::Abandoned,
       {.zoom = true, .click = true}},
      {"member lacking",
       R"({"rotateObjectWhitTouch": true, "touchRotateAxys": {"x": true}, "mainGameObject": "Stand"})",
       Outcome::Abandoned,
       {.rotate = true}},
  };
  for (const Case& c : cases) {
    // A new screen for each row keeps the log lines and components of one row out of the next.
    ModelScreen s;
    s.load(contenttest::standBundle(c.settings));
    if (c.outcome == Outcome::Retried) {
      // By the time the message shows, the three retries are in the log, so the count below must
      // come after this wait. If the wait fails, the remaining rows are not run.
      ASSERT_TRUE(testsupport::runUntilReal(s.screen.runtime, [&] {
        return s.screen.shown("MessageGO");
      })) << c.row;
    }
    const int retries = s.logLinesContaining("; retry ");
    switch (c.outcome) {
      case Outcome::Configured:
        EXPECT_EQ(retries, 0) << c.row;
        EXPECT_FALSE(s.screen.shown("MessageGO")) << c.row;
        break;
      case Outcome::Retried:
        EXPECT_EQ(retries, 3) << c.row;
        EXPECT_EQ(s.screen.text("MessageGO/txtMessage"),
                  "No se pudo cargar el contenido 3D de este Target.")
            << c.row;
        break;
      case Outcome::Abandoned:
        EXPECT_EQ(retries, 0) << c.row;
        EXPECT_FALSE(s.screen.shown("MessageGO")) << c.row;
        break;
    }
    // The model was shown before the settings were read; what was configured stays.
    EXPECT_TRUE(s.model().activeSelf()) << c.row;
    const Components got = componentsOn(s.model());
    EXPECT_EQ(got.zoom, c.added.zoom) << c.row;
    EXPECT_EQ(got.rotate, c.added.rotate) << c.row;
    EXPECT_EQ(got.click, c.added.click) << c.row;
    EXPECT_EQ(got.links, c.added.links) << c.row;
  }
}

// The settings lack "y" and "z", which abandons the load without a retry. Where that shows depends
// on the cache: after a download the failure ends only the routine and the screen stays quiet,
// while with a cached bundle it happens inside dispatch and brings up a message, with a different
// text from the one after three retries.
TEST(ModelSettingsApplied, ALackingMemberInsideTheDispatchersCallShowsNothingToShow) {
  ModelScreen s;
  const std::string url = s.serve(
      "/b/stand.bundle",
      contenttest::standBundle(
          R"({"rotateObjectWhitTouch": true, "touchRotateAxys": {"x": true}, "mainGameObject": "Stand"})"));
  s.dispatch(url);
  // Lets the download finish, so that the second dispatch finds the bundle in the cache.
  s.screen.settle();
  EXPECT_FALSE(s.screen.shown("MessageGO")) << "downloaded: only the routine ended";
  s.dispatch(url);  // now cached: the load runs inside the dispatch
  EXPECT_TRUE(s.screen.shown("MessageGO"));
  EXPECT_EQ(s.screen.text("MessageGO/txtMessage"),
            "No hay elementos que mostrar para este Target.");
}

// "Plain" is a shown object, so the name is found and the load does not fail as it does for
// "Nobody"; the lack of a collider becomes an empty entry at the same index.
TEST(ModelSettingsApplied, APartWithoutColliderIsAnEmptyEntryThatTheNextFrameRepairs) {
  ModelScreen s;
  const std::string url = s.serve(
      "/b/stand.bundle",
      contenttest::standBundle(
          R"({"clickAssetBundle": true, "clickThisObjectAndAnimate": {"collidersNames": ["Logo2", "Plain"]}, "mainGameObject": "Stand"})"));
  s.dispatch(url);
  s.screen.settle();
  s.dispatch(url);  // cached: configured inside this call, before any frame update
  // The behaviours of the first load leave at the end of the frame; the new one is the last.
  app::ClickAsset* click = nullptr;
  // Keeps the last match instead of stopping at the first, because the ClickAsset of the first
  // load is still attached here.
  for (const auto& c : s.model().components())
    if (auto* t = dynamic_cast<app::ClickAsset*>(c.get())) click = t;
  ASSERT_NE(click, nullptr);
  ASSERT_EQ(click->colliders.size(), 2u);
  EXPECT_EQ(click->colliders[0]->gameObject().name(), "Logo2");
  EXPECT_FALSE(click->colliders[1]) << "\"Plain\" has no collider";
  EXPECT_TRUE(click->activate);
  EXPECT_FALSE(s.screen.shown("ImageD")) << "each lookup hides the 2D image plane";
  // The first frame update replaces a list with an empty entry by the colliders of the main
  // object's direct children, in child order.
  s.screen.runtime.frame();
  // The ClickAsset of the first load has left with that frame, so the lookup is repeated and a
  // plain getComponent is enough.
  click = s.model().getComponent<app::ClickAsset>();
  // Children: Base (no collider), Logo1 … Logo4, Plain (no collider).
  ASSERT_EQ(click->colliders.size(), 6u);
  EXPECT_FALSE(click->colliders[0]);
  const char* names[] = {"Logo1", "Logo2", "Logo3", "Logo4"};
  // Base takes index 0 with an empty entry, so Logo1 is at index 1 and Logo4 at index 4.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(click->colliders[i + 1]->gameObject().name(), names[i]);
  EXPECT_FALSE(click->colliders[5]);
}

}  // namespace
