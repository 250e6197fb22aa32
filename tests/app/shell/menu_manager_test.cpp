// The menu layer of the AR scanning screen: cache clearing frame by frame, the scan modes and
// their marker files, the scene load with its percentages, the instructions pager and the fair's
// pages.
#include "app/shell/menu_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ar/ar_camera.h"
#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "tests/app/shell/shell_app.h"

namespace {

namespace fs = std::filesystem;
using engine::FileStore;
using shelltest::ShellApp;

// Creates missing parent folders first, so nested names can be written directly. The default text
// serves where only the file's existence matters.
void write(const std::string& path, const std::string& text = "x") {
  fs::create_directories(fs::path(path).parent_path());
  FileStore::writeAllText(path, text);
}

class MenuLayer : public ::testing::Test {
 protected:
  // A second start: the walkthrough was seen, the header with the menu button shows.
  MenuLayer() {
    // The marker has to exist before the screen opens; a test that needs other files or settings
    // at that moment cannot use this fixture.
    write(app.dataPath("/WT"), "Ok");
    app.open(scenes::kArScanningSceneIndex);
  }
  // Looked up on each call, so it finds the current component after a scene reload too.
  app::MenuManager& menu() { return app.component<app::MenuManager>("MenuLayer"); }
  // Takes a visitor's way through the menu and the settings. It only starts the clearing; the
  // caller has to run the frames that finish it.
  void clearCache() {
    app.press("btnMenu");
    app.press("menuContent/GoToSettings");
    app.press("settings/ClearCache");
  }
  bool exists(const std::string& name) {
    // symlink_status() looks at the link itself, so a link counts as existing even when its target
    // is gone. The error code keeps a failed lookup from throwing.
    std::error_code ec;
    return fs::exists(fs::symlink_status(app.dataPath(name), ec));
  }
  ShellApp app;
};

// What clearing removes and what it keeps, as a visitor's install holds them.
struct Entry {
  const char* name;  // relative to the data folder
  bool folder;
  // Whether the entry must be gone once the clearing has finished.
  bool goes;
};
// Several names differ only a little but fare differently: "/ServerMessage" goes and
// "/ServerMessageProd" stays, "/Products" goes and "/Prodcuts" stays.
const Entry kInstall[] = {
    {"/JsonData", false, true},
    {"/JsonDataBarCode", false, true},
    {"/ServerMessage", false, true},
    {"/ServerMessageTable", false, true},
    {"/CB", false, true},
    {"/Images/olmuhle_2d.jpg", false, true},
    {"/Tables/galletas_vn.png", false, true},
    {"/Products/old.jpg", false, true},
    {"/EngineData/state.bin", false, true},
    {"/QR", false, false},
    {"/WT", false, false},
    {"/ServerResponse", false, false},
    {"/ServerMessageProd", false, false},
    {"/VideoError", false, false},
    {"/Stand_Virtual.jpg", false, false},
    {"/Prodcuts/queso.jpg", false, false},
    {"/videos/panaderia.avi", false, false},
};

TEST_F(MenuLayer, CacheClearingCountsItsFramesAndDeletesOnlyTheCachedContent) {
  for (const Entry& e : kInstall) write(app.dataPath(e.name));
  write(app.runtime.downloadCache().path() + "/bundle-1");
  // Settings are set beforehand to show that clearing the cache leaves them alone.
  app.runtime.settings().setInt("AwType", 11);
  app.runtime.settings().setString("LostModel", "true");

  clearCache();
  EXPECT_TRUE(app.shown("borrarCache"));
  EXPECT_EQ(app.text("borrarCache/txtCache"), "Borrando Cache");
  // The first pass ran inside the press: the engine's folders, the pictures and "/Products".
  EXPECT_FALSE(exists("/Images"));
  EXPECT_FALSE(exists("/Products"));
  EXPECT_FALSE(exists("/EngineData"));
  // Only the contents go: is_empty() would throw if the download cache folder itself were missing.
  EXPECT_TRUE(fs::is_empty(app.runtime.downloadCache().path()));

  // The text changes on frame 40 and the panel closes on frame 100, with `t` counting along from
  // 1. On frame 39 it still reads "Borrando Cache", on frame 40 "Cache Eliminada".
  for (int frame = 1; frame <= 100; ++frame) {
    app.runtime.frame();
    SCOPED_TRACE("counted frame " + std::to_string(frame));
    EXPECT_EQ(app.text("borrarCache/txtCache"), frame < 40 ? "Borrando Cache" : "Cache Eliminada");
    EXPECT_EQ(app.shown("borrarCache"), frame < 100);
    EXPECT_EQ(menu().t, frame);
    // Written after frame 10 has run and gone after frame 11, so record files are still being
    // deleted after the first pass.
    if (frame == 10) write(app.dataPath("/JsonData"));  // a record that arrives meanwhile goes too
    if (frame == 11) {
      EXPECT_FALSE(exists("/JsonData"));
    }
  }
  EXPECT_FALSE(menu().cache);
  // Checked after the last counted frame, so it covers both the first pass and the later frames.
  for (const Entry& e : kInstall) EXPECT_EQ(exists(e.name), !e.goes) << e.name;
  EXPECT_FALSE(exists("/.cleared"));  // what was moved aside on the way is gone too
  EXPECT_EQ(app.runtime.settings().getInt("AwType"), 11);
  EXPECT_EQ(app.runtime.settings().getString("LostModel"), "true");

  app.runtime.frame();  // idle again: ready for the next clearing
  EXPECT_EQ(menu().t, 0);
  EXPECT_EQ(app.text("borrarCache/txtCache"), "Borrando Cache");
}

TEST_F(MenuLayer, CacheClearingWithNothingStoredCompletesNormally) {
  clearCache();
  // Exactly the number of frames the panel stays open; after 99 it would still show.
  testsupport::runFrames(app.runtime, 100);
  EXPECT_FALSE(app.shown("borrarCache"));
  EXPECT_EQ(app.text("borrarCache/txtCache"), "Cache Eliminada");
}

TEST_F(MenuLayer, CacheClearingRemovesLinksAsLinksAndNeverWhatTheyPointTo) {
  testsupport::TempFolder outside;
  write(outside.str() + "/photos/keep.jpg");
  write(outside.str() + "/record.json");
  write(outside.str() + "/folder/keep.txt");
  // "Images" itself is a link to a folder outside; "Tables" holds a link to one; "/JsonData" is
  // a link to a file outside.
  fs::remove_all(app.dataPath("/Images"));
  // The name must be free, since creating a link fails where something already exists; hence the
  // removal above.
  fs::create_directory_symlink(outside.path() / "photos", app.dataPath("/Images"));
  // Writing a file first makes "Tables" a real folder, which can then hold the link.
  write(app.dataPath("/Tables/a.png"));
  fs::create_directory_symlink(outside.path() / "folder", app.dataPath("/Tables/linked"));
  fs::create_symlink(outside.path() / "record.json", app.dataPath("/JsonData"));

  clearCache();
  testsupport::runFrames(app.runtime, 100);

  EXPECT_FALSE(exists("/Images"));
  EXPECT_FALSE(exists("/Tables"));
  EXPECT_FALSE(exists("/JsonData"));
  // A deletion that followed links would have emptied these places; only the links themselves may
  // go.
  EXPECT_TRUE(fs::exists(outside.path() / "photos/keep.jpg"));
  EXPECT_TRUE(fs::exists(outside.path() / "record.json"));
  EXPECT_TRUE(fs::exists(outside.path() / "folder/keep.txt"));
}

// Sets up its own app instead of using the fixture, because the leftovers must lie in the data
// folder before the screen opens.
TEST(MenuLayerTrash, WhatAnEarlierRunLeftAsideIsDeletedOnTheNextStartAndLinksStayLinks) {
  testsupport::TempFolder outside;
  write(outside.str() + "/keep.txt");
  ShellApp app;
  write(app.dataPath("/WT"), "Ok");
  // Many files in a nested folder, plus a link beside them, give the deletion real work and a
  // chance to go wrong by following the link.
  for (int i = 0; i < 50; ++i) write(app.dataPath("/.cleared/3/part/" + std::to_string(i)));
  fs::create_directory_symlink(outside.path(), app.dataPath("/.cleared/3/link"));
  app.open(scenes::kArScanningSceneIndex);
  // A few milliseconds a frame: however many frames the disk needs.
  EXPECT_TRUE(testsupport::runUntil(
      app.runtime, [&] { return !fs::exists(fs::symlink_status(app.dataPath("/.cleared"))); }));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
}

TEST_F(MenuLayer, ADeletionThatKeepsFailingIsLoggedAndTheScreenStillCloses) {
  // A folder in the place of a record file cannot be deleted as a file on any frame.
  write(app.dataPath("/JsonData/inside"));
  clearCache();
  testsupport::runFrames(app.runtime, 100);
  EXPECT_FALSE(app.shown("borrarCache"));
  EXPECT_FALSE(menu().cache);
  // The record's name is deleted as a file, not as a folder with contents, so the file inside
  // survives. The panel closes on its count of frames and does not wait for success.
  EXPECT_TRUE(exists("/JsonData/inside"));
}

// --- scan modes ---

struct ModeCase {
  // The name of the button inside "menuContent".
  const char* button;
  const char* marker;
  // The marker that must be gone after the press, as only one code mode may be marked at a time.
  const char* otherMarker;
  const char* title;
  const char* logo;
};
// The two rows mirror each other: the marker one mode writes is the one the other mode deletes.
const ModeCase kModes[] = {
    {"GoToScanQR", "/QR", "/CB", "Escanea cualquier código QR.", "qrLogo"},
    {"GoToScanCB", "/CB", "/QR", "Escanea un Código de Barras.", "bcLogo"},
};

TEST_F(MenuLayer, EachCodeModeLeavesOnlyItsOwnMarkerAlsoWhenBothExisted) {
  for (const ModeCase& mode : kModes) {
    for (int times = 1; times <= 2; ++times) {  // the same mode twice keeps its marker
      SCOPED_TRACE(std::string(mode.button) + " pressed " + std::to_string(times) + "×");
      // Both markers exist with old content before every press, so the check shows that the mode's
      // own marker is rewritten to "OK" and the other one deleted, whichever mode came before.
      write(app.dataPath("/QR"), "old");
      write(app.dataPath("/CB"), "old");
      app.press("btnMenu");
      app.press(std::string("menuContent/") + mode.button);
      EXPECT_EQ(FileStore::readAllText(app.dataPath(mode.marker)), "OK");
      EXPECT_FALSE(exists(mode.otherMarker));
      EXPECT_EQ(app.text("txtTitle"), mode.title);
      EXPECT_TRUE(app.shown("txtTitle"));
      EXPECT_TRUE(app.shown(mode.logo));
      EXPECT_FALSE(app.shown("arLogo"));
      EXPECT_TRUE(app.shown("qrCanvas"));
      EXPECT_TRUE(app.shown("qrScanner"));
      EXPECT_FALSE(app.shown("txtScan"));
      EXPECT_FALSE(app.shown("btnRealoadScan"));
      // The camera changes hands: the AR camera goes off and the scanner's device camera comes on.
      EXPECT_FALSE(app.component<ar::ArCamera>("ARCamera").enabled());
      EXPECT_TRUE(menu().deviceCameraController->enabled());
      EXPECT_FALSE(app.shown("menuContent"));
    }
  }
}

TEST_F(MenuLayer, TheArModeReloadsTheScanningScreenWithItsLoadPercentages) {
  // A code mode is chosen first, so that the return to the AR mode has a changed screen to undo.
  app.press("btnMenu");
  app.press("menuContent/GoToScanQR");
  app.press("btnMenu");
  app.press("menuContent/GoToScanAR");
  // What the label reads at the end of each frame's routines, the switching frame included.
  std::vector<std::string> seen{app.text("MenuLayer/loaderAnim/txtLoader")};
  // Used only for comparison, to notice the switch; it must not be dereferenced once the new scene
  // is in place.
  engine::Scene* before = app.runtime.scene();
  // The limit of 10 readings ends the loop if the scene never changes.
  while (app.runtime.scene() == before && seen.size() < 10) {
    // The reading is posted to run inside the frame. After frame() returns, the switching frame
    // would already show the new screen's label and the last percentage would be missed.
    app.runtime.post([&] { seen.push_back(app.text("MenuLayer/loaderAnim/txtLoader")); });
    app.runtime.frame();
  }
  // With the scene load factor of 111, progress of 0.3, 0.6 and 0.9 gives 33.3, 66.6 and 99.9,
  // which round to these texts.
  EXPECT_EQ(seen, (std::vector<std::string>{"0%", "33%", "67%", "100%"}));
  EXPECT_EQ(app.sceneIndex(), 0);
  // The new screen opens in the AR mode; the marker of the code mode stays for the scanner.
  EXPECT_TRUE(app.shown("arLogo"));
  EXPECT_FALSE(app.shown("qrCanvas"));
  EXPECT_FALSE(app.shown("MenuLayer/loaderAnim"));
  EXPECT_TRUE(exists("/QR"));
}

// --- panels ---

TEST_F(MenuLayer, TheInstructionsPageOnAndBackAndTheStartButtonShowsOnTheLastPage) {
  app.press("btnMenu");
  app.press("menuContent/GoToInstructions");
  EXPECT_FALSE(app.shown("instructions/btnPrev"));
  EXPECT_FALSE(app.shown("instructions/btnEmpezar"));
  // Index 0 is the page shown on opening, so the loop below starts at 1; texts and pictures share
  // the page's number.
  const char* const* texts = app::MenuManager::kInstructionTexts;
  for (int page = 1; page <= 3; ++page) {
    app.press("instructions/btnNext");
    EXPECT_EQ(app.text("instructions/txtInstructions"), texts[page]);
    EXPECT_EQ(app.spriteName("instructions/instrImage"), "instruction" + std::to_string(page));
    EXPECT_EQ(app.spriteName("instructions/imgSection"), "section" + std::to_string(page));
  }
  EXPECT_FALSE(app.shown("instructions/btnNext"));
  EXPECT_TRUE(app.shown("instructions/btnEmpezar"));
  // From page 3 back to page 2: the next button returns and the start button goes.
  app.press("instructions/btnPrev");
  EXPECT_TRUE(app.shown("instructions/btnNext"));
  EXPECT_FALSE(app.shown("instructions/btnEmpezar"));
  EXPECT_EQ(app.text("instructions/txtInstructions"), texts[2]);
  app.press("instructions/btnPrev");
  app.press("instructions/btnPrev");
  EXPECT_FALSE(app.shown("instructions/btnPrev"));
  EXPECT_EQ(app.text("instructions/txtInstructions"), texts[0]);
  // The count follows the page shown: three steps forward and three back end at 0.
  EXPECT_EQ(menu().nClick, 0);
}

TEST_F(MenuLayer, ClosingTheSettingsClosesTheTermsFirst) {
  app.press("btnMenu");
  app.press("menuContent/GoToSettings");
  app.press("settings/OpenTermsAndConditions");
  // The first press closes only the terms and leaves the settings open; the second closes the
  // settings and brings the menu button back.
  app.press("settings/CloseSettings");
  EXPECT_FALSE(app.shown("terminosYCondiciones"));
  EXPECT_TRUE(app.shown("settings"));
  app.press("settings/CloseSettings");
  EXPECT_FALSE(app.shown("settings"));
  EXPECT_TRUE(app.shown("btnMenu"));
}

TEST_F(MenuLayer, CloseAllHidesTheScreenshotButtonOnlyWhenAsked) {
  app.object("btnScreenshot").setActive(true);
  // In both calls the result equals the argument.
  EXPECT_FALSE(menu().closeAll(false));
  EXPECT_TRUE(app.shown("btnScreenshot"));
  EXPECT_TRUE(menu().closeAll(true));
  EXPECT_FALSE(app.shown("btnScreenshot"));
}

// --- the fair's pages ---

TEST(MenuLayerPages, EachPageOpensItsPathUnderItsConfiguredSite) {
  ShellApp app;
  write(app.dataPath("/WT"), "Ok");
  // The sites differ in form on purpose: without a trailing slash, with one, and with a path of
  // its own. The addresses below show that exactly one slash joins site and path, and that "/es"
  // is kept.
  app.config.pages = {
      {"home", "https://feria.example"},       {"privacy", "https://legal.example/"},
      {"arco", "https://organiza.example/es"}, {"store", "https://feria.example"},
      {"office", "https://club.example"},      {"stand", "https://club.example"}};
  app.open(scenes::kArScanningSceneIndex);
  const std::pair<const char*, const char*> kPages[] = {
      {"menuContent/GoToWeb", "https://feria.example/"},
      {"settings/OpenUrlTermCond", "https://legal.example/politicas.html"},
      {"settings/OpenARCO", "https://organiza.example/es/sistema_arco.html"},
      {"menuContent/GoToRegistro", "https://feria.example/tienda"},
      {"menuContent/GoToEscriotrio", "https://club.example/clientes"},
      {"menuContent/GoToActivarStand", "https://club.example/movil"},
  };
  app.press("btnMenu");
  // Shown by hand beside the open menu, so that buttons of both panels can be pressed in one loop.
  app.object("settings").setActive(true);
  for (auto [button, address] : kPages) {
    app.press(button);
    // Stops the test on an empty list, where back() would be undefined. As the six addresses all
    // differ, a press that opens nothing would be caught too, by the previous address still being
    // last.
    ASSERT_FALSE(app.device->openedUrls().empty()) << button;
    EXPECT_EQ(app.device->openedUrls().back(), address) << button;
  }
}

TEST(MenuLayerPages, TheConfigurationNamesThePagesSitesAndTheVideo) {
  const scenes::AppConfig defaults;
  for (const char* page : scenes::AppConfig::kPageNames)
    EXPECT_EQ(defaults.page(page), "http://127.0.0.1:8080") << page;
  EXPECT_EQ(defaults.video, "http://127.0.0.1:8080/files/videos/panaderia.avi");

  // A partial configuration is laid over the defaults: only the named page and the video change.
  const auto config = scenes::AppConfig::parse(
      R"({"pages": {"home": "https://feria.example"}, "video": "https://feria.example/v.avi"})");
  EXPECT_EQ(config.page("home"), "https://feria.example");
  EXPECT_EQ(config.page("store"), "http://127.0.0.1:8080");  // the others keep their default
  EXPECT_EQ(config.video, "https://feria.example/v.avi");

  const std::pair<const char*, const char*> kBad[] = {
      {R"({"pages": {"shop": "https://x"}})", "\"pages\" has no page \"shop\""},
      {R"({"pages": {"home": 7}})", "\"pages\".\"home\" must be a text"},
      {R"({"video": ["a"]})", "\"video\" must be a text"},
  };
  for (auto [text, message] : kBad) {
    // Written as try and catch because the message is checked as well as the type. A text accepted
    // by mistake is noted as a failure, and the loop goes on to the next one.
    try {
      scenes::AppConfig::parse(text);
      ADD_FAILURE() << text << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(MenuLayerPages, APageWithoutAConfiguredSiteOpensNothing) {
  ShellApp app;
  write(app.dataPath("/WT"), "Ok");
  // "store" is the site behind the button pressed below; the other pages keep their sites.
  app.config.pages.erase("store");
  app.open(scenes::kArScanningSceneIndex);
  app.press("btnMenu");
  app.press("menuContent/GoToRegistro");
  // The press opens no address at all, and the log names the page by its path "tienda", not by the
  // configuration's key "store".
  EXPECT_TRUE(app.device->openedUrls().empty());
  EXPECT_TRUE(engine::Log::instance().contains("no address is configured for the page \"tienda\""));
}

}  // namespace
