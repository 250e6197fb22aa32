// Tracking found and lost on the cloud target: what is shown and hidden under the target, the
// stand panel kept for 2D content, the settings flags, and closing the stand panel.
#include <gtest/gtest.h>

#include <algorithm>

#include "ar/cloud_recognition_service.h"
#include "ar/trackable_behaviour.h"
#include "engine/core/log.h"
#include "engine/render/collider.h"
#include "engine/render/components_in_children.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/storage/file_store.h"
#include "engine/ui/canvas.h"
#include "tests/app/ar/scan_screen_variant.h"

using apptest::ScanScreen;
using engine::FileStore;

namespace {

// The loss path puts this text back into txtScan, while the found path leaves txtScan empty, so
// the tests tell the two outcomes apart by it.
constexpr const char* kHint = "Apunta hacia la imagen para mostrar su contenido";

// Counts components, not objects: an object with both a renderer and a collider adds two. It goes
// by each component's own enabled flag, whatever the active state of its object.
struct ContentState {
  int enabled = 0;
  int disabled = 0;
};

// The renderers, colliders and canvases under the cloud target, hidden objects included.
ContentState contentUnderTarget(const ScanScreen& screen) {
  ContentState state;
  const auto& target = screen.object("CloudTarget");
  // Generic because the three component queries return lists of different pointer types. The
  // conditional yields the counter itself, so the increment lands on whichever of the two was
  // chosen.
  auto count = [&](auto components) {
    for (auto* c : components) (c->enabled() ? state.enabled : state.disabled)++;
  };
  count(engine::componentsInChildren<engine::Renderer>(target, true));
  count(engine::componentsInChildren<engine::Collider>(target, true));
  count(engine::componentsInChildren<engine::Canvas>(target, true));
  return state;
}

// Adds a hidden child with a renderer and a canvas under the target, so that "inactive ones
// included" is put to the test.
void addHiddenContent(engine::Scene& s) {
  // Raises the tally under the target by two, one renderer and one canvas: the four components of
  // the built scene become the six that the tests using this helper expect.
  engine::GameObject& hidden = s.createObject("hiddenPart", s.findIncludingHidden("CloudTarget"));
  hidden.setActive(false);
  hidden.addComponent<engine::MeshRenderer>();
  hidden.addComponent<engine::Canvas>();
}

ar::TrackableBehaviour& trackable(const ScanScreen& screen) {
  return *screen.object("CloudTarget").getComponent<ar::TrackableBehaviour>();
}

// Matches whole messages, so a line with a longer or shorter text does not count. The log collects
// lines from the fixture's own creation too, which is why callers clear it right before the step
// they measure.
int logCount(const std::string& line) {
  const auto& lines = engine::Log::instance().lines();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.message == line; }));
}

TEST(TrackingCreation, RegisteringRunsTheLossPathOnceWhenTheTargetIsNotTracked) {
  ScanScreen screen;
  // The fixture has already loaded the scene once. Removing the key makes sure that the "true"
  // checked below was written by the reload.
  screen.runtime.settings().deleteKey("LostModel");
  FileStore::writeAllText(screen.dataFile("/ServerMessage"), "404 Not Found");
  engine::Log::instance().clear();

  // These changes are made before any creation step. The panel and the button start out visible so
  // that the checks below prove the loss path hid them, rather than finding them hidden from the
  // start.
  apptest::reloadScanScreen(screen, [](engine::Scene& s) {
    addHiddenContent(s);
    s.findIncludingHidden("standCanvas")->setActive(true);
    s.findIncludingHidden("btnScreenshot")->setActive(true);
  });

  EXPECT_EQ(screen.runtime.settings().getString("LostModel"), "true");
  const ContentState content = contentUnderTarget(screen);
  EXPECT_EQ(content.enabled, 0);
  // plane renderer and collider, stand, model container, hidden part (2)
  EXPECT_EQ(content.disabled, 6);
  // The two blanks after "Lost" surround an empty target name, as no name was set on this
  // trackable. An empty name also rules out the stand panel, hence "Not Show Markless UI" below.
  EXPECT_EQ(logCount("Trackable Lost  NO_POSE -- NOT_OBSERVED"), 1);
  EXPECT_EQ(logCount("Not Show Markless UI"), 1);
  EXPECT_EQ(logCount("Show Markless UI"), 0);
  EXPECT_FALSE(screen.shown("standCanvas"));
  EXPECT_FALSE(screen.shown("btnScreenshot"));
  EXPECT_EQ(screen.text("txtScan"), kHint);
  // The outcome of the last picture is forgotten at creation.
  EXPECT_EQ(FileStore::readAllText(screen.dataFile("/ServerMessage")), "");
  EXPECT_EQ(trackable(screen).handlerCount(), 1u);
}

TEST(TrackingCreation, ATargetAlreadyTrackedAtCreationRunsTheFoundPath) {
  ScanScreen screen;
  engine::Log::instance().clear();
  // Name and status are set before the handler registers, so no status change follows to report
  // the target. The found path has to come from the registration itself.
  apptest::reloadScanScreen(screen, [](engine::Scene& s) {
    addHiddenContent(s);
    auto& t = apptest::componentIn<ar::TrackableBehaviour>(s, "CloudTarget");
    t.setTrackableName("olmuhle logo");
    t.setStatus(ar::TrackingStatus::Tracked);
  });
  EXPECT_EQ(logCount("Trackable Found olmuhle logo TRACKED -- NORMAL"), 1);
  EXPECT_EQ(logCount("Not Show Markless UI"), 0);
  EXPECT_EQ(contentUnderTarget(screen).disabled, 0);
  EXPECT_TRUE(screen.shown("btnScreenshot"));
}

// One case of the loss decision: the inputs that are set up before tracking is lost, and whether
// the stand panel should then be up.
struct LossRow {
  const char* what;
  const char* targetName;
  int awType;
  const char* serverMessage;  // nullptr: no "/ServerMessage" file
  bool standPanel;            // the "Show Markless UI" path
};

TEST(TrackingLost, TheStandPanelStaysOnlyFor2DContentOfANamedTargetWithoutA404) {
  // The panel needs kind 11, a name that is not empty, and an outcome other than exactly "404 Not
  // Found". Each failing row breaks one of these conditions, except the last two, which pair an
  // empty name with different outcomes. The row with a trailing newline shows that the text is
  // compared whole: one extra character and the panel stays.
  const LossRow rows[] = {
      {"2D after a good picture", "olmuhle logo", 11, "Ok", true},
      {"2D, outcome written empty", "olmuhle logo", 11, "", true},
      {"2D, no outcome file", "olmuhle logo", 11, nullptr, true},
      {"2D, other error", "olmuhle logo", 11, "500 Internal Server Error", true},
      {"2D, not exactly the 404 text", "olmuhle logo", 11, "404 Not Found\n", true},
      {"2D after a 404 picture", "olmuhle logo", 11, "404 Not Found", false},
      {"3D", "olmuhle logo", 10, "Ok", false},
      {"video", "olmuhle logo", 12, "Ok", false},
      {"nothing dispatched", "olmuhle logo", 0, "Ok", false},
      {"empty target name, 2D", "", 11, "Ok", false},
      {"empty target name, no file", "", 11, nullptr, false},
  };
  for (const LossRow& row : rows) {
    SCOPED_TRACE(row.what);
    ScanScreen screen;
    auto& settings = screen.runtime.settings();
    auto* tracker = screen.arEngine.imageTracker();
    trackable(screen).setTrackableName(row.targetName);
    // The target has to be tracked first, so that NoPose below is a real loss with visible content
    // to switch off.
    screen.status(ar::TrackingStatus::Tracked);
    settings.setInt("AwType", row.awType);
    // Set after the found step, because finding a target whose kind is not 10 itself writes
    // "true". Set earlier, the value could be overwritten and the check after the loss would prove
    // nothing.
    settings.setString("LostModel", "false");
    // A missing file and an empty one are separate cases here, though both leave the handler's
    // serverMessage empty.
    if (row.serverMessage)
      FileStore::writeAllText(screen.dataFile("/ServerMessage"), row.serverMessage);
    else
      FileStore::deleteFile(screen.dataFile("/ServerMessage"));
    screen.object("scanLine").setActive(true);
    // Starting state for the checks below: tracker running, button shown, all content enabled. If
    // one of these fails, the whole test ends, including the remaining rows.
    ASSERT_TRUE(tracker->isActive());
    ASSERT_TRUE(screen.shown("btnScreenshot"));
    ASSERT_EQ(contentUnderTarget(screen).disabled, 0);
    engine::Log::instance().clear();

    screen.status(ar::TrackingStatus::NoPose);
    EXPECT_EQ(screen.shown("standCanvas"), row.standPanel);
    EXPECT_EQ(logCount("Show Markless UI"), row.standPanel ? 1 : 0);
    EXPECT_EQ(logCount("Not Show Markless UI"), row.standPanel ? 0 : 1);
    EXPECT_EQ(logCount("Lost Target"), row.standPanel ? 0 : 1);
    // The scan line and the image tracker go together: both are switched off when the stand panel
    // stays up, and both keep running otherwise.
    EXPECT_EQ(screen.shown("scanLine"), !row.standPanel);
    EXPECT_EQ(tracker->isActive(), !row.standPanel);
    // Whatever the path: the model flag, everything under the target off, the hint back.
    EXPECT_EQ(settings.getString("LostModel"), "true");
    EXPECT_EQ(contentUnderTarget(screen).enabled, 0);
    EXPECT_FALSE(screen.shown("btnScreenshot"));
    EXPECT_EQ(screen.text("txtScan"), kHint);
    EXPECT_EQ(trackingOf(screen).serverMessage, row.serverMessage ? row.serverMessage : "");
    EXPECT_EQ(
        logCount(std::string("Trackable Lost ") + row.targetName + " NO_POSE -- NOT_OBSERVED"), 1);
  }
}

TEST(TrackingLost, AStandPanelWithoutAScanLineIsStillShown) {
  ScanScreen screen;
  // Clears the handler's reference, not the scene object. The loss path switches the scan line off
  // when it shows the panel, so it has to cope with having none.
  trackingOf(screen).scanLine = nullptr;
  trackable(screen).setTrackableName("olmuhle logo");
  screen.status(ar::TrackingStatus::Tracked);
  screen.runtime.settings().setInt("AwType", 11);
  screen.status(ar::TrackingStatus::NoPose);
  EXPECT_TRUE(screen.shown("standCanvas"));
}

TEST(TrackingFound, OnlyA3DKindLeavesLostModelAsItWas) {
  struct Row {
    int awType;
    const char* lostModelBefore;  // nullptr: absent
    const char* lostModelAfter;   // nullptr: still absent
  };
  // The second row checks that kind 10 does not even create the key. Kinds 0 and -3 show that
  // values outside 10 to 12 are treated like 11 and 12, not like 3D.
  const Row rows[] = {{10, "false", "false"}, {10, nullptr, nullptr}, {11, "false", "true"},
                      {12, nullptr, "true"},  {0, "false", "true"},   {-3, "false", "true"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.awType);
    ScanScreen screen;
    // Reloading runs the loss path, which writes LostModel, so the row's own settings have to come
    // after this line.
    apptest::reloadScanScreen(screen, addHiddenContent);
    auto& settings = screen.runtime.settings();
    settings.setInt("AwType", row.awType);
    if (row.lostModelBefore)
      settings.setString("LostModel", row.lostModelBefore);
    else
      settings.deleteKey("LostModel");
    screen.object("standCanvas").setActive(true);
    // A full-size start makes the 0.05 checked below attributable to the found path.
    screen.object("standAR").localScale = {1, 1, 1};
    trackable(screen).setTrackableName("olmuhle logo");
    engine::Log::instance().clear();

    screen.status(ar::TrackingStatus::Tracked);
    // Presence is checked apart from the value, so that an absent key is not mistaken for one
    // holding some text.
    EXPECT_EQ(settings.hasKey("LostModel"), row.lostModelAfter != nullptr);
    if (row.lostModelAfter) {
      EXPECT_EQ(settings.getString("LostModel"), row.lostModelAfter);
    }
    EXPECT_EQ(logCount("Lost 3D Model"), row.awType == 10 ? 0 : 1);
    EXPECT_EQ(screen.text("txtScan"), "");
    EXPECT_TRUE(screen.shown("btnScreenshot"));
    EXPECT_FALSE(screen.shown("standCanvas"));
    const engine::Vec3 scale = screen.object("standAR").localScale;
    EXPECT_FLOAT_EQ(scale.x, 0.05f);
    EXPECT_FLOAT_EQ(scale.y, 0.05f);
    EXPECT_FLOAT_EQ(scale.z, 0.05f);
    const ContentState content = contentUnderTarget(screen);
    EXPECT_EQ(content.disabled, 0);
    EXPECT_EQ(content.enabled, 6);  // with the model container's renderer
    EXPECT_EQ(logCount("Trackable Found olmuhle logo TRACKED -- NORMAL"), 1);
  }
}

TEST(TrackingStatusChange, LimitedCountsAsALossAndDetectedAsFound) {
  using S = ar::TrackingStatus;
  struct Row {
    S from;
    S to;
    bool found;
    const char* logLine;
  };
  // The outcome follows the new status, not the old one: NoPose to Limited is reported as a loss
  // although nothing was tracked before, and Tracked to ExtendedTracked is reported as found
  // again.
  const Row rows[] = {
      {S::Tracked, S::Limited, false, "Trackable logo LIMITED -- UNKNOWN"},
      {S::Tracked, S::NoPose, false, "Trackable logo NO_POSE -- NOT_OBSERVED"},
      {S::ExtendedTracked, S::Limited, false, "Trackable logo LIMITED -- UNKNOWN"},
      {S::NoPose, S::Limited, false, "Trackable logo LIMITED -- UNKNOWN"},
      {S::NoPose, S::Detected, true, "Trackable logo DETECTED -- NORMAL"},
      {S::Limited, S::Tracked, true, "Trackable logo TRACKED -- NORMAL"},
      {S::Tracked, S::ExtendedTracked, true, "Trackable logo EXTENDED_TRACKED -- NORMAL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.logLine);
    ScanScreen screen;
    auto* service = screen.object("CloudRecognition").getComponent<ar::CloudRecognitionService>();
    trackable(screen).setTrackableName("logo");
    // A fresh screen already stands at NoPose, so rows starting there need no step. The log is
    // cleared afterwards, which keeps the lines of this first change out of the counts.
    if (row.from != S::NoPose) screen.status(row.from);
    engine::Log::instance().clear();

    screen.status(row.to);
    auto& handler = trackingOf(screen);
    EXPECT_EQ(handler.m_PreviousStatus, row.from);
    EXPECT_EQ(handler.m_NewStatus, row.to);
    EXPECT_EQ(logCount(row.logLine), 1);
    EXPECT_EQ(logCount(row.found ? "Cloud target found" : "Cloud target lost"), 1);
    EXPECT_EQ(screen.shown("btnScreenshot"), row.found);
    EXPECT_EQ(contentUnderTarget(screen).enabled > 0, row.found);
    // Searching pauses while the target is tracked and resumes when it is lost.
    EXPECT_EQ(service->searching(), !row.found);
  }
}

TEST(StandPanel, ClosingItDeletesTheProductsFolderButNotTheProductPictures) {
  for (bool productsFolder : {true, false}) {
    SCOPED_TRACE(productsFolder);
    ScanScreen screen;
    const std::string products = screen.dataFile("/Products");
    // "/Products" and "/Prodcuts" are two different folders, and the spelling matters: closing the
    // panel removes the first, while the pictures in the second must survive.
    if (productsFolder) {
      // A nested folder with a file in it makes the deletion prove itself on a folder that is not
      // empty.
      FileStore::createFolder(products + "/x");
      FileStore::writeAllText(products + "/x/bundle", "b");
    }
    FileStore::writeAllText(screen.dataFile("/Prodcuts/p.jpg"), "picture");
    FileStore::writeAllText(screen.dataFile("/Images/s.jpg"), "stand");
    screen.object("standCanvas").setActive(true);
    screen.object("btnScan").setActive(false);
    // Taken as a baseline, since the check below is on the difference: one more clear when the
    // products folder existed, none when it did not.
    const auto clears = screen.runtime.downloadCache().clearCount();

    screen.press("standCanvas/CloseCanvas");
    EXPECT_FALSE(screen.shown("standCanvas"));
    EXPECT_TRUE(screen.shown("btnScan"));
    EXPECT_FALSE(FileStore::folderExists(products));
    EXPECT_EQ(screen.runtime.downloadCache().clearCount(), clears + (productsFolder ? 1 : 0));
    EXPECT_EQ(FileStore::readAllText(screen.dataFile("/Prodcuts/p.jpg")), "picture");
    EXPECT_EQ(FileStore::readAllText(screen.dataFile("/Images/s.jpg")), "stand");
  }
}

TEST(TrackingDestruction, TheHandlerUnregistersFromItsTrackable) {
  ScanScreen screen;
  // The reference stays usable to the end because just the handler component is destroyed, not the
  // target object that holds the trackable.
  auto& t = trackable(screen);
  ASSERT_EQ(t.handlerCount(), 1u);
  screen.runtime.scene()->destroy(trackingOf(screen));
  // The handler count is read after a full frame, which gives the destruction time to be carried
  // out.
  screen.runtime.frame();
  EXPECT_EQ(t.handlerCount(), 0u);
  screen.status(ar::TrackingStatus::Tracked);  // reaches nobody, harms nothing
  EXPECT_EQ(t.status(), ar::TrackingStatus::Tracked);
}

}  // namespace
