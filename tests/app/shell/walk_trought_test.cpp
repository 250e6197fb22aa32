// The first-run walkthrough of the AR scanning screen and its marker file "/WT".
#include "app/shell/walk_trought.h"

#include <gtest/gtest.h>

#include "engine/storage/file_store.h"
#include "engine/ui/canvas.h"
#include "tests/app/shell/shell_app.h"

namespace {

using engine::FileStore;
using shelltest::ShellApp;

// Opens the AR scanning screen on a data folder without the marker file, so each test begins as a
// first start with the walkthrough on its first page.
class Walkthrough : public ::testing::Test {
 protected:
  Walkthrough() { app.open(scenes::kArScanningSceneIndex); }
  app::WalkTrought& walk() { return app.component<app::WalkTrought>("cnv"); }
  std::string label() { return app.text("walkTrought/btnNext/txtBtn"); }
  std::string page() { return app.spriteName("walkTrought/imgTuto"); }
  ShellApp app;
};

TEST_F(Walkthrough, TheFirstStartShowsItAndFinishingItIsRememberedForTheSecondStart) {
  EXPECT_TRUE(app.shown("walkTrought"));
  EXPECT_FALSE(app.shown("walkTrought/btnPrev"));
  EXPECT_FALSE(app.shown("headerCanvas"));
  // Any value but 0 will do: it lets the check after finishing show that the order was reset to 0.
  app.component<engine::Canvas>("cnv").sortingOrder = 20;

  app.press("walkTrought/btnNext");
  EXPECT_TRUE(app.shown("walkTrought/btnPrev"));
  EXPECT_EQ(page(), "walkthrough1");
  EXPECT_EQ(label(), "Siguiente");
  app.press("walkTrought/btnNext");
  EXPECT_EQ(page(), "walkthrough2");
  EXPECT_EQ(label(), "Comenzar");
  // Reaching the last page is not enough to be remembered. The marker is written by the press that
  // leaves it.
  EXPECT_FALSE(FileStore::fileExists(app.dataPath("/WT")));
  app.press("walkTrought/btnNext");

  EXPECT_FALSE(app.shown("walkTrought"));
  EXPECT_TRUE(app.shown("headerCanvas"));
  EXPECT_FALSE(app.shown("walkTrought/btnPrev"));
  EXPECT_EQ(FileStore::readAllText(app.dataPath("/WT")), "Ok");
  // Finishing also rewinds the label, the page and nSect, so that a later showing in the same
  // scene begins at the first page.
  EXPECT_EQ(label(), "Siguiente");
  EXPECT_EQ(page(), "walkthrough0");
  EXPECT_EQ(walk().nSect, 0);
  EXPECT_EQ(app.component<engine::Canvas>("cnv").sortingOrder, 0);

  // The second start of the screen: the walkthrough stays hidden, the header as the scene has it.
  app.open(scenes::kArScanningSceneIndex);
  // The same app keeps its data folder between the two openings, so the marker written above is
  // what hides the walkthrough.
  EXPECT_FALSE(app.shown("walkTrought"));
  EXPECT_TRUE(app.shown("headerCanvas"));
}

TEST_F(Walkthrough, BackRestoresTheForwardLabelAndHidesItselfOnTheFirstPage) {
  app.press("walkTrought/btnNext");
  app.press("walkTrought/btnNext");
  app.press("walkTrought/btnPrev");
  // The last page's button reads "Comenzar"; one step back there is a page ahead again, so it must
  // read "Siguiente".
  EXPECT_EQ(label(), "Siguiente");
  EXPECT_EQ(page(), "walkthrough1");
  EXPECT_TRUE(app.shown("walkTrought/btnPrev"));
  app.press("walkTrought/btnPrev");
  EXPECT_EQ(page(), "walkthrough0");
  EXPECT_FALSE(app.shown("walkTrought/btnPrev"));
  EXPECT_TRUE(app.shown("walkTrought"));
}

TEST_F(Walkthrough, SkippingOnTheSecondPageEndsItLikeFinishing) {
  app.press("walkTrought/btnNext");
  // Skips with nSect past 0, so the checks for the first page below show a real rewind.
  app.press("walkTrought/Omitir");
  EXPECT_FALSE(app.shown("walkTrought"));
  EXPECT_TRUE(app.shown("headerCanvas"));
  EXPECT_FALSE(app.shown("walkTrought/btnPrev"));
  EXPECT_EQ(FileStore::readAllText(app.dataPath("/WT")), "Ok");
  EXPECT_EQ(walk().nSect, 0);
  EXPECT_EQ(page(), "walkthrough0");
}

TEST_F(Walkthrough, TheOptionsEntryShowsItAgainAndForgetsThatItWasSeen) {
  // Skipping writes the marker, which gives the options entry something to delete.
  app.press("walkTrought/Omitir");
  app.object("settings").setActive(true);
  app.press("settings/FromOptions");
  EXPECT_TRUE(app.shown("walkTrought"));
  EXPECT_FALSE(app.shown("headerCanvas"));
  EXPECT_FALSE(app.shown("walkTrought/btnPrev"));
  EXPECT_FALSE(FileStore::fileExists(app.dataPath("/WT")));
  // The first press already deleted the marker, so this one covers the case where there is no file
  // to remove.
  app.press("settings/FromOptions");  // without the marker it proceeds all the same
  EXPECT_TRUE(app.shown("walkTrought"));
  // A fresh start of the screen now shows it too.
  app.open(scenes::kArScanningSceneIndex);
  // The marker is still missing after the second press, so the new scene takes this for a first
  // start.
  EXPECT_TRUE(app.shown("walkTrought"));
}

}  // namespace
