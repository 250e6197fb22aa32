// The scan screen controller: its creation step, the reset pass after a recognition, the folder
// upkeep and the screen rules of its frame update, and its message and scan controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/ar/folder_watch.h"
#include "app/shared/storage_layout.h"
#include "engine/storage/file_store.h"
#include "tests/app/ar/scan_screen_variant.h"

using apptest::ScanScreen;
using engine::FileStore;

namespace {

// The tests empty the label before using a control, so finding this text afterwards shows that the
// control wrote it.
constexpr const char* kHint = "Apunta hacia la imagen para mostrar su contenido";

// Counts direct children, which is how the tests see clones being added or removed under a
// container.
std::size_t childCount(const ScanScreen& screen, const std::string& path) {
  return screen.object(path).childCount();
}

// The constructor has already run the creation step once, so each round prepares files and
// settings and then reloads the scene to watch the step run against them.
TEST(ScanScreenCreation, ResetsTheScreenMakesTheStandClonesAndDeletesTheProductsFolder) {
  struct Row {
    int nStandsTotal;
    bool productsFolder;
  };
  // Covers several clones, one and none, and the products folder both present and absent, since
  // the cache clearing depends on the folder.
  for (Row row : {Row{3, true}, Row{1, false}, Row{0, true}}) {
    SCOPED_TRACE(row.nStandsTotal);
    ScanScreen screen;
    screen.runtime.settings().setInt("AwType", 11);
    const std::string products = screen.dataFile("/Products");
    if (row.productsFolder) {
      // A folder within the folder, with a file in it, so the deletion has to be recursive.
      FileStore::createFolder(products + "/logos");
      FileStore::writeAllText(products + "/logos/a.png", "x");
    }
    // "Prodcuts" and "Products" are two different folders. The first holds cached pictures and
    // must survive; the second is the one that creation deletes.
    FileStore::writeAllText(screen.dataFile("/Prodcuts/kept.jpg"), "picture");
    // The first creation may have cleared the cache too, so the check below compares against this
    // count and not against zero.
    const auto clearsBefore = screen.runtime.downloadCache().clearCount();

    // A scene whose objects start the other way round: the creation step sets each of them.
    apptest::reloadScanScreen(screen, [&](engine::Scene& s) {
      auto& actions = apptest::componentIn<app::CloudContentManager>(s, "ContentManager");
      actions.nStandsTotal = row.nStandsTotal;
      s.findIncludingHidden("MessageGO")->setActive(true);
      s.findIncludingHidden("loader")->setActive(true);
      s.findIncludingHidden("btnProducts")->setActive(true);
      s.findIncludingHidden("loaderClickWait")->setActive(true);
      s.findIncludingHidden("bgTxtScan")->setActive(false);
      s.findIncludingHidden("standVritual")->setActive(true);  // copies start shown
      apptest::componentIn<engine::Label>(s, "loader/txtLoader").setText("37%");
    });

    EXPECT_EQ(screen.text("loader/txtLoader"), "");
    EXPECT_FALSE(screen.shown("MessageGO"));
    EXPECT_FALSE(screen.shown("loader"));
    EXPECT_FALSE(screen.shown("btnProducts"));
    EXPECT_FALSE(screen.shown("loaderClickWait"));
    EXPECT_TRUE(screen.shown("bgTxtScan"));
    // The fallback of -1 tells a stored 0 from a key that was removed.
    EXPECT_EQ(screen.runtime.settings().getInt("AwType", -1), 0);

    auto& actions = screen.actions();
    ASSERT_EQ(actions.stands.size(), static_cast<std::size_t>(row.nStandsTotal));
    EXPECT_EQ(childCount(screen, "containerStandVirtual"),
              static_cast<std::size_t>(row.nStandsTotal));
    for (const auto& stand : actions.stands) {
      // Asserted before the clone is used, because a reference to a destroyed object would be
      // empty.
      ASSERT_TRUE(stand);
      EXPECT_EQ(stand->name(), "standVritual(Clone)");
      EXPECT_EQ(stand->parent(), &screen.object("containerStandVirtual"));
      // The template was set to shown above and its copies start that way, so each clone must have
      // been hidden after it was made.
      EXPECT_FALSE(stand->activeSelf());
    }

    EXPECT_FALSE(FileStore::folderExists(products));
    EXPECT_EQ(FileStore::readAllText(screen.dataFile("/Prodcuts/kept.jpg")), "picture");
    // The download cache is cleared once when there was a products folder to delete, and left
    // alone otherwise.
    EXPECT_EQ(screen.runtime.downloadCache().clearCount(),
              clearsBefore + (row.productsFolder ? 1 : 0));

    // Scanning with no clones at all is as quiet as with some.
    screen.press("BG/ClickOnScreenToScan");
    testsupport::runFrames(screen.runtime, 2);
    EXPECT_TRUE(screen.shown("loaderWaiting"));
  }
}

// Which of the five product lists holds something when the reset flag is raised.
enum class Filled { None, Ids, Urls, Names, Statuses, Sprites, All };

// The pass works in two stages. While a list still holds something, a frame empties the lists,
// shows the plane, hides the indicator and keeps the flag up. A frame that finds them empty hides
// the plane, shows the indicator and lowers the flag.
TEST(ScanScreenResetPass, TakesOneFrameWithEmptyListsAndTwoOtherwise) {
  // Filling one list at a time shows that each of the five is enough by itself to ask for the
  // second frame.
  for (Filled filled : {Filled::None, Filled::Ids, Filled::Urls, Filled::Names, Filled::Statuses,
                        Filled::Sprites, Filled::All}) {
    SCOPED_TRACE(static_cast<int>(filled));
    ScanScreen screen;
    auto& a = screen.actions();
    const bool any = filled != Filled::None;
    if (filled == Filled::Ids || filled == Filled::All) a.idProdList = {"7"};
    if (filled == Filled::Urls || filled == Filled::All)
      a.urlImageList = {"http://127.0.0.1/p.jpg"};
    if (filled == Filled::Names || filled == Filled::All) a.nameProdList = {"Aceite"};
    if (filled == Filled::Statuses || filled == Filled::All) a.statusList = {1};
    if (filled == Filled::Sprites || filled == Filled::All)
      a.prodcutsSpritesList = {engine::Sprite::ofWholeTexture(apptest::pictureOf(2, 2))};
    // Buttons left from an earlier target; only the clones of the button template go.
    auto& container = screen.object("containerBtnTest");
    // Two clones stand on either side of an object with the plain template name. Removal has to
    // match the full clone name and must not skip a child as the container shrinks: three children
    // become one.
    for (const char* name : {"ButtonSN(Clone)", "ButtonSN", "ButtonSN(Clone)"})
      screen.runtime.scene()->createObject(name, &container);
    // Both objects start opposite to what the first frame should leave. With a filled list that
    // frame shows the plane and hides the indicator; with empty lists it does the reverse.
    screen.object("ImageD").setActive(any ? false : true);
    screen.object("loaderWaiting").setActive(any ? true : false);

    screen.press("BG/EraeList");
    // The press only raises the flag; the work is done by the next frame update.
    EXPECT_TRUE(a.erarseLst);
    screen.runtime.frame();
    // Asserted, because the next line reads child 0.
    ASSERT_EQ(childCount(screen, "containerBtnTest"), 1u);
    EXPECT_EQ(container.child(0).name(), "ButtonSN");
    EXPECT_TRUE(a.idProdList.empty() && a.urlImageList.empty() && a.nameProdList.empty() &&
                a.statusList.empty() && a.prodcutsSpritesList.empty());
    if (any) {
      // First frame: the lists are emptied while the plane stays up; the pass runs again.
      EXPECT_TRUE(a.erarseLst);
      EXPECT_TRUE(screen.shown("ImageD"));
      EXPECT_FALSE(screen.shown("loaderWaiting"));
      // The lists are empty by now, so this frame takes the closing stage.
      screen.runtime.frame();
    }
    EXPECT_FALSE(a.erarseLst);
    EXPECT_FALSE(screen.shown("ImageD"));
    EXPECT_TRUE(screen.shown("loaderWaiting"));

    // With the flag down the frame update leaves the plane and the indicator alone.
    screen.object("ImageD").setActive(true);
    screen.runtime.frame();
    EXPECT_TRUE(screen.shown("ImageD"));
  }
}

// Removal needs both conditions: the setting must be exactly "true" and the model must be shown.
// The hint depends on the setting alone, which is why the last row restores it without removing
// anything.
TEST(ScanScreenResetPass, RemovesAShownModelOnlyWhenLostModelHoldsTrue) {
  struct Row {
    const char* lostModel;  // nullptr: the key is absent
    bool modelShown;
    bool removed;
    bool hintRestored;
  };
  // "True" and "true " are there to show that the comparison ignores neither case nor trailing
  // spaces.
  const Row rows[] = {
      {nullptr, true, false, false}, {"false", true, false, false}, {"True", true, false, false},
      {"true ", true, false, false}, {"true", true, true, true},    {"true", false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.lostModel ? row.lostModel : "(absent)") +
                 (row.modelShown ? " shown" : " hidden"));
    ScanScreen screen;
    auto& a = screen.actions();
    auto& settings = screen.runtime.settings();
    if (row.lostModel)
      settings.setString("LostModel", row.lostModel);
    else
      settings.deleteKey("LostModel");
    screen.object("model").setActive(row.modelShown);
    engine::GameObject& part =
        screen.runtime.scene()->createObject("Logo1", &screen.object("model"));
    a.childs3DModels = {&part};
    // This reference becomes empty when the object is destroyed, so it can still be asked after
    // the frame. The plain reference `part` must not be used once the object may be gone.
    engine::Ref<engine::GameObject> partRef(part);
    a.txtScan->setText("");

    a.EraeList();
    screen.runtime.frame();
    // The object and the list entry have to go together, or the list would be left pointing at a
    // destroyed part.
    EXPECT_EQ(!partRef, row.removed);
    EXPECT_EQ(a.childs3DModels.empty(), row.removed);
    EXPECT_EQ(screen.text("txtScan"), row.hintRestored ? kHint : "");
  }
}

TEST(ScanScreenResetPass, ANewRecognitionRemovesTheShownModelOnTheNextFrame) {
  ScanScreen screen;
  auto& a = screen.actions();
  screen.runtime.settings().setString("LostModel", "true");
  screen.object("model").setActive(true);
  engine::GameObject& part = screen.runtime.scene()->createObject("Logo1", &screen.object("model"));
  a.childs3DModels = {&part};
  engine::Ref<engine::GameObject> partRef(part);
  a.txtScan->setText("");

  // The flag is raised while this frame delivers the result, and the model outlives it; the
  // removal belongs to the frame after.
  screen.recognise("m1", "maquinaria");  // the frame that delivers the result
  EXPECT_TRUE(a.erarseLst);
  EXPECT_TRUE(partRef);
  EXPECT_EQ(screen.text("txtScan"), "");
  screen.runtime.frame();
  EXPECT_FALSE(partRef);
  EXPECT_EQ(screen.text("txtScan"), kHint);
  // The product lists were empty from the start, so a single pass is enough to lower the flag.
  EXPECT_FALSE(a.erarseLst);
}

// The folder names are read from the fields while the screen runs: "Fotos" is set after creation
// and still gets its folder on the next frame.
TEST(ScanScreenFrameUpdate, RecreatesADeletedCacheFolderOnTheNextFrame) {
  struct Row {
    const char* field;  // which folder field; its value
    const char* value;
  };
  for (Row row :
       {Row{"dirImage", "Images"}, Row{"dirProd", "Prodcuts"}, Row{"dirImage", "Fotos"}}) {
    SCOPED_TRACE(row.value);
    ScanScreen screen;
    auto& a = screen.actions();
    (std::string(row.field) == "dirImage" ? a.dirImage : a.dirProd) = row.value;
    screen.runtime.frame();
    const std::string folder = screen.dataFile(std::string("/") + row.value);
    ASSERT_TRUE(FileStore::folderExists(folder));
    // A file that is gone afterwards proves that the folder was really deleted and made again.
    FileStore::writeAllText(folder + "/old.jpg", "x");

    FileStore::deleteFolder(folder);
    screen.runtime.frame();
    EXPECT_TRUE(FileStore::folderExists(folder));
    EXPECT_FALSE(FileStore::fileExists(folder + "/old.jpg"));
    // Deleted again between two frames: back again on the next one.
    FileStore::deleteFolder(folder);
    EXPECT_FALSE(FileStore::folderExists(folder));
    screen.runtime.frame();
    EXPECT_TRUE(FileStore::folderExists(folder));
    // Upkeep covers the two folders named by the fields; the one deleted at creation stays away.
    EXPECT_FALSE(FileStore::folderExists(screen.dataFile("/Products")));
  }
}

// Each row takes the folders away in a different manner and repeats it over twelve rounds, so
// upkeep that noticed only the first loss, or only a plain deletion, would fail.
TEST(ScanScreenFrameUpdate, TheCacheFoldersComeBackOnTheNextFrameHoweverTheyWentAway) {
  namespace fs = std::filesystem;
  struct Row {
    const char* what;
    const char* dirImage;
    // Receives the data folder and the picture folder within it. It runs once per round, so it
    // must work repeatedly: a second rename to ".old", for example, lands on the empty folder left
    // by the first, which POSIX allows.
    std::function<void(const std::string& data, const std::string& images)> remove;
  };
  const Row rows[] = {
      {"deleted", "Images", [](auto&, auto& images) { FileStore::deleteFolder(images); }},
      {"renamed away", "Images", [](auto&, auto& images) { fs::rename(images, images + ".old"); }},
      {"with the whole data folder", "Images",
       [](auto& data, auto&) { FileStore::deleteFolder(data); }},
      {"a nested folder field", "media/fotos",
       [](auto&, auto& images) { FileStore::deleteFolder(images); }},
      {"a symbolic link to a folder outside in its place, then removed", "Images",
       [](auto& data, auto& images) {
         // The path must be free before a link can be created there. After most rounds the loop
         // has removed the link with no frame following, so this call often finds nothing to
         // delete.
         FileStore::deleteFolder(images);
         const std::string outside = data + "/../outside";
         // The target lies beside the data folder, not in it, so the link leads out of the watched
         // folder.
         FileStore::createFolder(outside);
         fs::create_directory_symlink(outside, images);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScanScreen screen;
    screen.actions().dirImage = row.dirImage;
    const std::string data = screen.runtime.dataFolder().path();
    const std::string images = data + "/" + row.dirImage;
    const std::string products = data + "/Prodcuts";
    screen.runtime.frame();
    // Again and again, on frames that follow each other and after idle ones.
    for (int round = 0; round < 12; ++round) {
      row.remove(data, images);
      screen.runtime.frame();
      ASSERT_TRUE(FileStore::folderExists(images)) << "round " << round;
      // Checked in each round because the row that deletes the whole data folder takes this one
      // along.
      ASSERT_TRUE(FileStore::folderExists(products)) << "round " << round;
      // While the link stood, the check above followed it to the outside folder and passed.
      // Removing it takes away the link and not its target, so a later frame has to make a real
      // folder.
      if (fs::is_symlink(images)) fs::remove(images);
      // Rounds 0, 3, 6 and 9 are followed by idle frames, the others directly by the next removal.
      // Both rhythms matter to upkeep that looks at the disk only after a change.
      if (round % 3 == 0) testsupport::runFrames(screen.runtime, 5);
    }
    // Round 11 ends without idle frames, so in the link's row the path is empty here and this one
    // frame has to fill it.
    screen.runtime.frame();
    EXPECT_TRUE(FileStore::folderExists(images));
    // The folder of product pictures, deleted alone, comes back as well.
    FileStore::deleteFolder(products);
    screen.runtime.frame();
    EXPECT_TRUE(FileStore::folderExists(products));
  }
}

// The marker is written and deleted directly on disk and not through the scan controls, so the
// screen cannot rely on remembering what its own buttons did.
TEST(ScanScreenFrameUpdate, ATrackingMarkerWrittenOrDeletedByOthersCountsOnTheNextFrame) {
  ScanScreen screen;
  auto& a = screen.actions();
  const std::string marker = screen.dataFile("/Tracking");
  testsupport::runFrames(screen.runtime, 3);
  for (int round = 0; round < 5; ++round) {
    FileStore::writeAllText(marker, "On");
    // A shown clone makes the marker's effect visible: it stays while the file exists and is
    // hidden on the first frame after the file goes.
    a.stands[0]->setActive(true);
    screen.runtime.frame();
    EXPECT_TRUE(a.stands[0]->activeSelf()) << round;
    // Runs 0 to 4 extra frames depending on the round, so the deletion comes after a different
    // number of quiet frames each time.
    testsupport::runFrames(screen.runtime, round);
    EXPECT_TRUE(a.stands[0]->activeSelf()) << round;
    FileStore::deleteFile(marker);
    screen.runtime.frame();
    EXPECT_FALSE(a.stands[0]->activeSelf()) << round;
  }
}

// The watch may answer yes without need but must not miss a change. Each no checked here therefore
// follows an ask that has already used up the earlier events.
TEST(FolderWatch, ReportsEveryChangeDirectlyInTheFolderAndLosesNothing) {
  testsupport::TempFolder root;
  // A folder below the temporary root, so that it can be deleted and made again while the root
  // stays.
  const std::string folder = root.str() + "/data";
  FileStore::createFolder(folder);
  app::FolderWatch watch(folder);
  EXPECT_TRUE(watch.changedSinceLastAsk()) << "the first ask always answers yes";
  // Without a working watch the answer would stay yes, and the checks for no below would have
  // nothing to test.
  ASSERT_TRUE(watch.watching());
  EXPECT_FALSE(watch.changedSinceLastAsk());
  FileStore::createFolder(folder + "/Images");
  EXPECT_TRUE(watch.changedSinceLastAsk());
  EXPECT_FALSE(watch.changedSinceLastAsk());
  // Only direct entries count. The write touches a file in "Images" but leaves the entry "Images"
  // itself as it was.
  FileStore::writeAllText(folder + "/Images/inside.jpg", "x");  // one level down: not reported
  EXPECT_FALSE(watch.changedSinceLastAsk());
  FileStore::deleteFolder(folder + "/Images");
  EXPECT_TRUE(watch.changedSinceLastAsk());
  // More events than one read takes.
  for (int i = 0; i < 300; ++i) FileStore::writeAllText(folder + "/f" + std::to_string(i), "x");
  // One ask has to read the whole backlog of 300 new files; a remainder would turn the next answer
  // into a yes.
  EXPECT_TRUE(watch.changedSinceLastAsk());
  EXPECT_FALSE(watch.changedSinceLastAsk());
  // The folder itself goes: "maybe changed" until a watch holds on the new one.
  FileStore::deleteFolder(folder);
  EXPECT_TRUE(watch.changedSinceLastAsk());
  // Unlike an ordinary change, this yes is not used up by asking. With no folder to watch the
  // object cannot rule out a change, so it keeps saying yes.
  EXPECT_TRUE(watch.changedSinceLastAsk());  // no folder to watch
  EXPECT_FALSE(watch.watching());
  FileStore::createFolder(folder);
  // The ask itself sets up the watch on the new folder. It still answers yes, since anything done
  // before the watch began went unseen.
  EXPECT_TRUE(watch.changedSinceLastAsk());
  EXPECT_TRUE(watch.watching());
  EXPECT_FALSE(watch.changedSinceLastAsk());
}

TEST(ScanScreenFrameUpdate, StandClonesStayShownOnlyWhileTheTrackingMarkerExists) {
  ScanScreen screen;
  auto& a = screen.actions();
  // The test indexes clones 0 to 2, so it stops here if there are fewer.
  ASSERT_EQ(a.stands.size(), 3u);
  const std::string marker = screen.dataFile("/Tracking");

  // Without the marker, a clone that something showed is hidden again on the next frame.
  a.stands[1]->setActive(true);
  screen.runtime.frame();
  EXPECT_FALSE(a.stands[1]->activeSelf());

  screen.press("BG/ClickOnScreenToScan");
  EXPECT_EQ(FileStore::readAllText(marker), "On");
  EXPECT_TRUE(screen.shown("loaderWaiting"));
  EXPECT_FALSE(screen.shown("bgTxtScan"));
  a.stands[0]->setActive(true);
  a.stands[2]->setActive(true);
  // Several frames in a row, because the marker has to protect the clones on each of them and not
  // just once.
  testsupport::runFrames(screen.runtime, 3);
  EXPECT_TRUE(a.stands[0]->activeSelf());
  EXPECT_TRUE(a.stands[2]->activeSelf());

  // Scanning again hides them at once, marker or not.
  a.ClickOnScreenToScan();
  // No frame has run since the call, so the scan control hides the clones itself and does not
  // leave it to the frame update.
  EXPECT_FALSE(a.stands[0]->activeSelf());
  EXPECT_FALSE(a.stands[2]->activeSelf());
  // Shown again so that the stop control has a clone to deal with.
  a.stands[0]->setActive(true);

  a.txtScan->setText("");
  screen.press("BG/StopToScanTracking");
  EXPECT_FALSE(FileStore::fileExists(marker));
  EXPECT_EQ(screen.text("txtScan"), kHint);
  EXPECT_FALSE(screen.shown("loaderWaiting"));
  // Stopping deletes the marker but does not touch the clones; the frame update hides them when it
  // finds the marker gone.
  EXPECT_TRUE(a.stands[0]->activeSelf());  // until the next frame
  screen.runtime.frame();
  EXPECT_FALSE(a.stands[0]->activeSelf());
  // Stopping twice is harmless.
  screen.press("BG/StopToScanTracking");
  EXPECT_FALSE(FileStore::fileExists(marker));

  // A clone destroyed by something else is skipped.
  screen.press("BG/ClickOnScreenToScan");
  // Leaves an empty reference in the middle of the list. The frame updates that follow, with the
  // marker and without it, must pass over it and still reach the others.
  screen.runtime.scene()->destroy(*a.stands[1]);
  screen.runtime.frame();
  FileStore::deleteFile(marker);
  screen.runtime.frame();
  EXPECT_FALSE(a.stands[0]->activeSelf());
}

// The object's name is the signal: once it reads "StandNotFound", the next frame update hides the
// button and shows the notice.
TEST(ScanScreenFrameUpdate, AStandPictureNamedStandNotFoundHidesProductsAndShowsTheNotice) {
  ScanScreen screen;
  screen.object("btnProducts").setActive(true);
  // A frame with the ordinary name comes first, to show that the update leaves the button and the
  // notice alone until the name changes.
  screen.runtime.frame();
  EXPECT_TRUE(screen.shown("btnProducts"));
  EXPECT_FALSE(screen.shown("messageNoInternet"));

  screen.object("virtualStandImg").setName("StandNotFound");
  screen.runtime.frame();
  EXPECT_FALSE(screen.shown("btnProducts"));
  EXPECT_TRUE(screen.shown("messageNoInternet"));
}

// An empty text counts as a message as well: the box still opens and the label is emptied.
TEST(ScanScreenMessages, MessageErrorShowsAnyTextAndHidesBothIndicators) {
  struct Row {
    const char* text;
    bool loaderSet;
    bool waitingSet;
  };
  // The last three rows leave out one indicator, then the other, then both, so neither may depend
  // on the other being set.
  const Row rows[] = {{"", true, true},
                      {"HTTP/1.1 500 Internal Server Error", true, true},
                      {"Couldn't connect to server", false, true},
                      {"", true, false},
                      {"", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("'") + row.text + "' " + std::to_string(row.loaderSet) +
                 std::to_string(row.waitingSet));
    ScanScreen screen;
    auto& a = screen.actions();
    screen.object("loader").setActive(true);
    screen.object("loaderWaiting").setActive(true);
    // An earlier text makes the rows with an empty message meaningful, as the label has to be
    // overwritten.
    a.txtMessage->setText("earlier message");
    // Clears the controller's field only; the object stays in the scene and shown, so its state
    // can still be checked.
    if (!row.loaderSet) a.loader = nullptr;
    if (!row.waitingSet) a.loaderWaiting = nullptr;

    a.MessageError(row.text);
    EXPECT_TRUE(screen.shown("MessageGO"));
    EXPECT_EQ(screen.text("MessageGO/txtMessage"), row.text);
    // An indicator the scene did not set is skipped and keeps its state.
    EXPECT_EQ(screen.shown("loader"), !row.loaderSet);
    // Both indicators were shown before the call. With waitingSet false the expected value is
    // true, meaning still shown; with waitingSet true it must have been hidden.
    EXPECT_EQ(screen.shown("loaderWaiting"), !row.waitingSet);
  }
}

TEST(ScanScreenMessages, TheMessageAndHintControls) {
  ScanScreen screen;
  auto& a = screen.actions();

  a.ClickTest();
  EXPECT_TRUE(screen.shown("MessageGO"));
  EXPECT_EQ(screen.text("MessageGO/txtMessage"), "Mensaje de prueba");

  screen.object("safeArea").setActive(true);
  screen.press("MessageGO/CloseMessageGO");
  EXPECT_FALSE(screen.shown("MessageGO"));
  EXPECT_FALSE(screen.shown("safeArea"));
  // Closing must also work when the scene sets no safe area. The box is opened again first, so
  // that there is something to close.
  a.safeArea = nullptr;
  a.ClickTest();
  a.CloseMessageGO();
  EXPECT_FALSE(screen.shown("MessageGO"));

  a.txtScan->setText("");
  // Both indicators are shown first, because changing the message has to hide them as well as
  // restore the hint.
  screen.object("loader").setActive(true);
  screen.object("loaderWaiting").setActive(true);
  screen.press("BG/ChangeMessage");
  EXPECT_EQ(screen.text("txtScan"), kHint);
  EXPECT_FALSE(screen.shown("loader"));
  EXPECT_FALSE(screen.shown("loaderWaiting"));
}

}  // namespace
