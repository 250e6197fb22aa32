// Cloud recognition handling: each search result starts exactly one target exchange 0.1 s later,
// fills the target information, moves the augmentation of its target onto the cloud target, and
// searching pauses while a target is tracked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ar/cloud_recognition_service.h"
#include "ar/target_finder.h"
#include "ar/trackable_behaviour.h"
#include "engine/core/log.h"
#include "engine/render/components_in_children.h"
#include "engine/render/layers.h"
#include "engine/render/mesh_renderer.h"
#include "tests/app/ar/scan_screen_variant.h"

using apptest::ScanScreen;
using testsupport::Reply;

namespace {

// Looks the component up on every call and keeps no reference, so a test that reloads the scene
// still gets the component of the present scene. Both steps are dereferenced without a check: the
// scene must hold a "CloudRecognition" object with this component.
ar::CloudRecognitionService& service(const ScanScreen& screen) {
  return *screen.object("CloudRecognition").getComponent<ar::CloudRecognitionService>();
}

// Answers both halves of the exchange. The record has kind 13, which ends in the message "Producto
// no registrado por el momento." and gives the tests a visible end. Call it before a result is
// delivered, because the post starts by itself a few frames later.
void routeExchange(ScanScreen& screen) {
  screen.server.route("/target/submit", Reply{.body = "ok"});
  screen.server.route("/record", Reply{.body = R"({"data":{"TargetId":5,"AwarenessType":13}})",
                                       .contentType = "application/json"});
}

// Pushes a result and runs the frame that delivers it.
void deliver(ScanScreen& screen, ar::SearchResult result) {
  // Pushing alone changes nothing on the screen. The frame that follows hands the result over, so
  // callers can check its direct effects as soon as this returns, while the exchange is still
  // waiting for its delay.
  screen.backend.pushSearchResult(std::move(result));
  screen.runtime.frame();
}

TEST(CloudRecognition, EachResultStartsExactlyOneExchangeATenthOfASecondLater) {
  // Present, empty and absent metadata. An empty string still counts as metadata; the "not
  // available" log line checked at the end is expected for the absent one alone.
  const std::optional<std::string> metadata[] = {std::string("stand B12"), std::string(""),
                                                 std::nullopt};
  for (const auto& meta : metadata) {
    SCOPED_TRACE(meta ? "'" + *meta + "'" : "(no metadata)");
    ScanScreen screen;
    routeExchange(screen);
    // The log is shared by the whole process. Without clearing it, the line logged by an earlier
    // round could satisfy or spoil the check of this one.
    engine::Log::instance().clear();

    // The first four fields are name, unique target id, metadata and rating. The id and the name
    // come back in the post as "id=a1b2&name=olmuhle+logo".
    deliver(screen, {"olmuhle logo", "a1b2", meta, 4, "0x7f"});
    ASSERT_TRUE(screen.actions().erarseLst) << "the result was not delivered";
    const double resultTime = screen.runtime.time();
    const auto resultFrame = screen.runtime.frameCount();
    // Nothing may be sent in the delivering frame itself; the count of frames below starts from
    // here.
    EXPECT_EQ(screen.runtime.web().inFlight(), 0u);

    // Frame by frame until the post starts.
    while (screen.runtime.web().inFlight() == 0 && screen.runtime.frameCount() < resultFrame + 60)
      screen.runtime.frame();
    // Six frames make 0.1 s, so a frame of this runtime lasts 1/60 s. The loop above gives up
    // after 60 frames, so a post that does not start fails here instead of hanging the test.
    EXPECT_EQ(screen.runtime.frameCount() - resultFrame, 6u);
    EXPECT_NEAR(screen.runtime.time() - resultTime, 0.1, 1e-9);

    ASSERT_TRUE(screen.settle());
    // One more second of frames gives a second, unwanted exchange ten times its delay to start,
    // and the settle after it lets such an exchange reach the server before the posts are counted.
    testsupport::runSeconds(screen.runtime, 1.0);
    ASSERT_TRUE(screen.settle());
    const auto posts = screen.server.requestsTo("/target/submit");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    // The body is form encoded: the space in the name travels as a plus sign.
    EXPECT_EQ(posts[0].body, "id=a1b2&name=olmuhle+logo");
    EXPECT_EQ(screen.server.requestsTo("/record").size(), 1u);
    EXPECT_EQ(screen.text("MessageGO/txtMessage"), "Producto no registrado por el momento.");
    EXPECT_EQ(engine::Log::instance().contains("Target metadata not available."),
              !meta.has_value());
  }
}

TEST(CloudRecognition, TwoResultsStartTwoExchangesThatBothRun) {
  ScanScreen screen;
  routeExchange(screen);
  deliver(screen, {"first logo", "id1", std::nullopt, 2, "0x1"});
  // The first result has switched searching off. Without this line the second one would not be
  // delivered and only one exchange would start.
  service(screen).setSearching(true);
  screen.runtime.frame();
  deliver(screen, {"second logo", "id2", std::string("m"), 2, "0x2"});
  // The second result came two frames after the first, and its delay takes six frames. Eight
  // frames therefore carry both exchanges past their start before the screen is settled.
  testsupport::runFrames(screen.runtime, 8);
  ASSERT_TRUE(screen.settle());
  testsupport::runSeconds(screen.runtime, 0.5);
  ASSERT_TRUE(screen.settle());
  const auto posts = screen.server.requestsTo("/target/submit");
  ASSERT_EQ(posts.size(), 2u);
  // The two posts go out in consecutive frames on two connections: either may arrive first.
  std::vector<std::string> bodies{posts[0].body, posts[1].body};
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies,
            (std::vector<std::string>{"id=id1&name=first+logo", "id=id2&name=second+logo"}));
  EXPECT_EQ(screen.server.requestsTo("/record").size(), 2u);
}

TEST(CloudRecognition, AResultPausesSearchingAndIsTrackedOnTheCloudTargetAlone) {
  ScanScreen screen;
  auto& finder = screen.arEngine.targetFinder();
  // A baseline, so that clears made while the screen was set up do not count. The test then
  // expects exactly one more for each delivered result.
  const int clears = finder.clearCount();
  deliver(screen, {"first logo", "id1", std::nullopt, 2, "0x1"});
  EXPECT_FALSE(service(screen).searching());
  EXPECT_EQ(finder.clearCount(), clears + 1);
  // Clearing before the new target is tracked keeps the finder at one result; a second result
  // replaces the first instead of joining it.
  ASSERT_EQ(finder.trackedCount(), 1u);
  EXPECT_EQ(screen.object("CloudTarget").getComponent<ar::TrackableBehaviour>()->trackableName(),
            "first logo");

  // While searching is paused, nothing new comes in.
  screen.backend.pushSearchResult({"ignored", "id9", std::nullopt, 1, "0x9"});
  screen.runtime.frame();
  EXPECT_EQ(finder.trackedResults().back().targetName, "first logo");

  service(screen).setSearching(true);
  deliver(screen, {"second logo", "id2", std::nullopt, 2, "0x2"});
  // Two clears and not three: the result pushed during the pause was dropped, not kept for later.
  // Had it been delivered on resuming, it would have added a clear of its own or paused the search
  // before "second logo" came in.
  EXPECT_EQ(finder.clearCount(), clears + 2);
  ASSERT_EQ(finder.trackedCount(), 1u);
  EXPECT_EQ(finder.trackedResults()[0].uniqueTargetId, "id2");
  EXPECT_EQ(screen.object("CloudTarget").getComponent<ar::TrackableBehaviour>()->trackableName(),
            "second logo");
}

TEST(CloudRecognition, TheTargetInformationShowsRatingStarsAndMetadata) {
  struct Row {
    int rating;
    std::optional<std::string> metadata;
    const char* stars;
    const char* metaText;
  };
  // The text has five stars, as many filled as the clamped rating: 3 gives three filled and two
  // empty, 9 counts as 5 and -2 as 0. Absent and empty metadata both read "No", so on screen they
  // cannot be told from metadata that really says "No".
  const Row rows[] = {
      {3, std::string("stand B12"), "★★★☆☆", "stand B12"},
      {0, std::nullopt, "☆☆☆☆☆", "No"},
      {5, std::string(""), "★★★★★", "No"},
      {1, std::string("No"), "★☆☆☆☆", "No"},
      {9, std::string("x"), "★★★★★", "x"},  // the AR engine clamps ratings into 0 … 5
      {-2, std::nullopt, "☆☆☆☆☆", "No"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rating);
    // A new screen for each row, because a result pauses searching and the next row's result would
    // not be delivered on the same one.
    ScanScreen screen;
    deliver(screen, {"Conservas Ría", "t-42", row.metadata, row.rating, "0x1"});
    EXPECT_EQ(screen.text("cloudTargetInfo"), std::string("Name: Conservas Ría\nRating: ") +
                                                  row.stars + "\nMetaData: " + row.metaText +
                                                  "\nTarget Id: t-42");
  }
}

// Plain pointers into the scene, which owns the objects. They hold until the scene is loaded
// again.
struct Augmentations {
  engine::GameObject* holder;
  engine::GameObject* a;
  engine::GameObject* b;
};

// A scene with two augmentations, for "logo A" and "logo B", kept under an object of the screen.
Augmentations withAugmentations(ScanScreen& screen) {
  apptest::reloadScanScreen(screen, [](engine::Scene& s) {
    engine::GameObject& holder = s.createObject("augmentations");
    engine::GameObject& a = s.createObject("AugA", &holder);
    // Renderer off, UI layer, odd position and scale: each differs from what placing should leave
    // behind, so a value that was not reset shows up in expectPlaced.
    a.addComponent<engine::MeshRenderer>().setEnabled(false);
    a.layer = engine::kUiLayer;
    a.localPosition = {3, 4, 5};
    a.localScale = {2, 2, 2};
    engine::GameObject& b = s.createObject("AugB", &holder);
    engine::GameObject& bPart = s.createObject("part", &b);
    // The renderer of B sits on an inactive child. Placing B has to reach inactive descendants
    // too, or this part would stay disabled and on the UI layer.
    bPart.setActive(false);
    bPart.addComponent<engine::MeshRenderer>().setEnabled(false);
    bPart.layer = engine::kUiLayer;
    auto& manager = apptest::componentIn<app::CloudContentManager>(s, "ContentManager");
    // Pairs of target name and object. The test later finds both under these names in the
    // manager's Augmentations.
    manager.AugmentationObjects = {{"logo A", &a}, {"logo B", &b}};
  });
  // Found again by path in the reloaded scene; the references inside the callback end with it.
  return {&screen.object("augmentations"), &screen.object("augmentations/AugA"),
          &screen.object("augmentations/AugB")};
}

void expectPlaced(engine::GameObject& object, engine::GameObject* parent, int layer) {
  EXPECT_EQ(object.parent(), parent) << object.name();
  EXPECT_EQ(object.localPosition.x, 0);
  EXPECT_EQ(object.localPosition.y, 0);
  EXPECT_EQ(object.localPosition.z, 0);
  EXPECT_EQ(object.localScale.x, 1);
  EXPECT_EQ(object.localScale.z, 1);
  // The flag includes inactive objects, which B's part needs. Renderers are expected to be enabled
  // in both places: an augmentation that went back to its holder changes layer but is not switched
  // off.
  for (auto* r : engine::componentsInChildren<engine::Renderer>(object, true)) {
    EXPECT_EQ(r->layer(), layer) << r->gameObject().name();
    EXPECT_TRUE(r->enabled()) << r->gameObject().name();
  }
}

TEST(CloudRecognition, TheRecognisedTargetsAugmentationMovesOntoTheCloudTarget) {
  ScanScreen screen;
  Augmentations aug = withAugmentations(screen);
  auto& manager = screen.actions();
  engine::GameObject* cloudTarget = &screen.object("CloudTarget");
  ASSERT_EQ(manager.Augmentations.size(), 2u);
  // Switches searching on first, since the result before has paused it. The id is built from the
  // name, for example "id-logo A".
  auto next = [&](const char* name) {
    service(screen).setSearching(true);
    deliver(screen, {name, std::string("id-") + name, std::nullopt, 3, "0x1"});
  };

  // A target without an augmentation changes only the information text.
  next("logo C");
  EXPECT_NE(screen.text("cloudTargetInfo").find("Name: logo C\n"), std::string::npos);
  EXPECT_EQ(aug.a->parent(), aug.holder);
  EXPECT_EQ(aug.a->localPosition.x, 3);
  EXPECT_EQ(aug.a->layer, engine::kUiLayer);
  EXPECT_FALSE(aug.a->getComponent<engine::Renderer>()->enabled());
  // No current augmentation yet, so the first match has nothing to put back.
  EXPECT_FALSE(manager.currentAugmentation);

  next("logo A");
  expectPlaced(*aug.a, cloudTarget, engine::kDefaultLayer);
  EXPECT_EQ(manager.currentAugmentation.get(), aug.a);
  // The manager remembers where the augmentation came from, because after the move its own parent
  // is the cloud target.
  EXPECT_EQ(manager.contentManagerParent.get(), aug.holder);

  // The same target again: its augmentation is already there and is left as it is.
  aug.a->localScale = {7, 7, 7};
  next("logo A");
  EXPECT_EQ(aug.a->parent(), cloudTarget);
  // Placing it again would have set the scale to 1.
  EXPECT_EQ(aug.a->localScale.x, 7);
  // The remembered parent must stay the holder. If the repeat recorded the present parent, it
  // would store the cloud target, and "logo A" could not go home when the next target appears.
  EXPECT_EQ(manager.contentManagerParent.get(), aug.holder);

  // Another target: the previous augmentation goes back where it came from, on the UI layer.
  next("logo B");
  // Going back resets the transform as well: the scale of 7 set above is 1 again.
  expectPlaced(*aug.a, aug.holder, engine::kUiLayer);
  expectPlaced(*aug.b, cloudTarget, engine::kDefaultLayer);
  EXPECT_EQ(manager.currentAugmentation.get(), aug.b);
  EXPECT_EQ(manager.contentManagerParent.get(), aug.holder);

  EXPECT_EQ(manager.GetValuefromDictionary(manager.Augmentations, "logo B"), aug.b);
  // An unknown name gives null, so callers have to check before use.
  EXPECT_EQ(manager.GetValuefromDictionary(manager.Augmentations, "logo Z"), nullptr);
}

TEST(CloudRecognition, SearchingPausesWhileTrackedAndTheIdleIconFollowsIt) {
  ScanScreen screen;
  auto& idle = *screen.object("CloudIdleIcon").getComponent<engine::Image>();
  auto& target = *screen.object("CloudTarget").getComponent<ar::TrackableBehaviour>();
  target.setTrackableName("logo");
  screen.runtime.frame();
  EXPECT_TRUE(service(screen).searching());
  // White stands for searching, gray for paused.
  EXPECT_EQ(idle.color(), engine::Color::white);
  engine::Log::instance().clear();

  screen.status(ar::TrackingStatus::Tracked);  // the change arrives after this frame's update
  // The service changes at once, while the icon is painted by the frame update and therefore lags
  // until the next frame.
  EXPECT_FALSE(service(screen).searching());
  EXPECT_TRUE(engine::Log::instance().contains("Cloud Reco searching: off"));
  screen.runtime.frame();
  EXPECT_EQ(idle.color(), engine::Color::gray);

  screen.status(ar::TrackingStatus::NoPose);
  EXPECT_TRUE(service(screen).searching());
  EXPECT_TRUE(engine::Log::instance().contains("Cloud Reco searching: on"));
  screen.runtime.frame();
  EXPECT_EQ(idle.color(), engine::Color::white);

  // A result alone, without any tracking status, also pauses searching. The extra frame lets the
  // icon catch up.
  deliver(screen, {"logo", "id", std::nullopt, 1, "0x1"});
  screen.runtime.frame();
  EXPECT_EQ(idle.color(), engine::Color::gray);
}

TEST(CloudRecognition, TheActivityIconShowsWhileARequestIsInFlight) {
  ScanScreen screen;
  auto& activity = screen.object("CloudActivityIcon");
  EXPECT_FALSE(activity.activeSelf()) << "hidden at creation";
  screen.backend.setRequestInProgress(true);
  // The icon copies the request state in the frame update, so the change needs frames to become
  // visible.
  testsupport::runFrames(screen.runtime, 2);
  EXPECT_TRUE(activity.activeSelf());
  screen.backend.setRequestInProgress(false);
  testsupport::runFrames(screen.runtime, 2);
  EXPECT_FALSE(activity.activeSelf());
}

TEST(CloudRecognition, WithoutIconsTheFrameUpdateChangesNothingOnScreen) {
  ScanScreen screen;
  apptest::reloadScanScreen(screen, [](engine::Scene& s) {
    auto& handler = apptest::componentIn<app::CloudRecognitionHandler>(s, "CloudRecognition");
    handler.m_CloudActivityIcon = nullptr;
    handler.m_CloudIdleIcon = nullptr;
    // Red is neither the searching nor the paused color, so any repaint by the handler would be
    // noticed.
    apptest::componentIn<engine::Image>(s, "CloudIdleIcon").setColor(engine::Color::red);
  });
  auto& activity = screen.object("CloudActivityIcon");
  auto& idle = *screen.object("CloudIdleIcon").getComponent<engine::Image>();
  // Still active: with the field null, nothing hides the icon at creation as happens in the test
  // above.
  EXPECT_TRUE(activity.activeSelf());
  screen.backend.setRequestInProgress(true);
  screen.status(ar::TrackingStatus::Tracked);
  testsupport::runFrames(screen.runtime, 3);
  screen.backend.setRequestInProgress(false);
  screen.status(ar::TrackingStatus::NoPose);
  testsupport::runFrames(screen.runtime, 3);
  EXPECT_TRUE(activity.activeSelf());
  EXPECT_EQ(idle.color(), engine::Color::red);
}

TEST(CloudRecognition, TheResetControlLosesTheTargetAndForgetsTrackedResults) {
  ScanScreen screen;
  auto& finder = screen.arEngine.targetFinder();
  deliver(screen, {"logo", "id", std::nullopt, 1, "0x1"});
  screen.status(ar::TrackingStatus::Tracked);
  ASSERT_FALSE(service(screen).searching());
  ASSERT_TRUE(screen.shown("btnScreenshot"));
  ASSERT_EQ(finder.trackedCount(), 1u);
  // Taken after the result was delivered, so the clear made by that result is not counted for the
  // reset.
  const int clears = finder.clearCount();
  engine::Log::instance().clear();

  // No frame runs between the press and the checks: losing the target, forgetting the results and
  // searching again are all done inside the press.
  screen.press("BG/OnReset");
  EXPECT_TRUE(engine::Log::instance().contains("Cloud target reset"));
  EXPECT_TRUE(engine::Log::instance().contains("Cloud target lost"));
  EXPECT_FALSE(screen.shown("btnScreenshot"));
  EXPECT_TRUE(service(screen).searching());
  EXPECT_EQ(finder.trackedCount(), 0u);
  EXPECT_EQ(finder.clearCount(), clears + 1);
  // The flag is stored as text, not as a boolean.
  EXPECT_EQ(screen.runtime.settings().getString("LostModel"), "true");
}

}  // namespace
