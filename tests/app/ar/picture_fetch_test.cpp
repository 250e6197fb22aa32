// The picture fetches of the scan screen controller (stand image, 2D image, product picture)
// against a real loopback server and a real data folder: the cache file name, the cached path,
// downloads, progress, failures, and files that are never replaced.
#include "app/media/picture_fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ar/image_tracker.h"
#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "tests/app/ar/scan_screen_variant.h"

using apptest::Fetch;
using apptest::ScanScreen;
using engine::FileStore;
using testsupport::Reply;

namespace {

// Where each fetch keeps its files and writes its outcome. The 2D image and the stand image share
// both places; product pictures have their own. The folder names are used as spelled here,
// including "/Prodcuts".
struct Instance {
  Fetch which;
  const char* folder;
  const char* outcome;
};
// The order matters: the failure test picks its rows by index, 0 for the 2D image, 1 for the stand
// image and 2 for the product picture.
const Instance kInstances[] = {{Fetch::Image, "/Images", "/ServerMessage"},
                               {Fetch::Logo, "/Images", "/ServerMessage"},
                               {Fetch::Product, "/Prodcuts", "/ServerMessageProd"}};

// Null when the panel has no picture. The object and its Image component must exist.
std::shared_ptr<engine::Sprite> spriteOf(const ScanScreen& screen, const std::string& path) {
  return screen.object(path).getComponent<engine::Image>()->sprite();
}

// Width × height of what the fetch put on screen: the plane's texture for the 2D image, the stand
// panel's picture for the stand image, the newest product sprite for a product picture.
std::pair<int, int> shownSize(const ScanScreen& screen, Fetch which) {
  // Stays null when nothing is shown, which gives 0 × 0 and cannot be confused with the 1 × 1
  // result of undecodable bytes. For a product the end of the list is read and not the panel,
  // since the panel may show the first entry.
  std::shared_ptr<engine::Texture> texture;
  if (which == Fetch::Image) texture = screen.planeTexture();
  if (which == Fetch::Logo)
    if (auto s = spriteOf(screen, "virtualStandImg")) texture = s->texture();
  if (which == Fetch::Product && !screen.actions().prodcutsSpritesList.empty())
    texture = screen.actions().prodcutsSpritesList.back()->texture();
  if (!texture) return {0, 0};
  return {texture->width(), texture->height()};
}

// Lets a missing file show up as a readable difference in the comparison instead of being read.
std::string readOr(const std::string& path, const std::string& otherwise) {
  return FileStore::fileExists(path) ? FileStore::readAllText(path) : otherwise;
}

// Collects full paths of files and folders at every depth. Comparing two such sets finds entries
// that were added or removed, but not changed contents.
std::set<std::string> filesUnder(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    files.insert(entry.path().string());
  return files;
}

TEST(CacheFileName, IsTheVerbatimTextAfterTheLastSlash) {
  // The cut is made at the last slash of the whole text, even one inside a query:
  // "get?u=img/x.png" gives "x.png". Nothing is decoded and no query is removed. A trailing slash
  // leaves an empty name, and ".." passes through, so refusing such names is left to the fetch.
  const std::pair<const char*, const char*> cases[] = {
      {"http://fair.test/files/images/olmuhle_2d.jpg", "olmuhle_2d.jpg"},
      {"http://fair.test/c.jpg?v=2", "c.jpg?v=2"},
      {"http://fair.test/a%20b.jpg", "a%20b.jpg"},
      {"http://fair.test/get?u=img/x.png", "x.png"},
      {"olmuhle.jpg", "olmuhle.jpg"},
      {"http://fair.test/files/", ""},
      {"http://fair.test/files/..", ".."},
  };
  for (auto [url, name] : cases) EXPECT_EQ(app::PictureFetch::cacheFileName(url), name) << url;
}

TEST(PictureFetch, AQueryStringStaysPartOfTheCacheFileName) {
  const std::string picture = apptest::pngBytes(4, 3);
  for (const Instance& in : kInstances) {
    SCOPED_TRACE(apptest::fetchName(in.which));
    ScanScreen screen;
    // The route is given without the query and still answers the request that carries one; the
    // recorded target shows that the query was sent.
    screen.server.route("/files/c.jpg", Reply{.body = picture, .contentType = "image/png"});
    apptest::fetch(screen.actions(), in.which, screen.server.url("/files/c.jpg?v=2"));
    ASSERT_TRUE(screen.settle());
    EXPECT_EQ(readOr(screen.dataFile(std::string(in.folder) + "/c.jpg?v=2"), "(none)"), picture);
    ASSERT_EQ(screen.server.requestsTo("/files/c.jpg").size(), 1u);
    EXPECT_EQ(screen.server.requestsTo("/files/c.jpg")[0].target, "/files/c.jpg?v=2");
    EXPECT_EQ(shownSize(screen, in.which), std::make_pair(4, 3));
    // Guards against a second copy under the shortened name, which would let addresses with
    // different queries share a file.
    EXPECT_FALSE(FileStore::fileExists(screen.dataFile(std::string(in.folder) + "/c.jpg")));
  }
}

TEST(PictureFetch, AnAddressWithoutASlashIsItsOwnCacheFileName) {
  for (const Instance& in : kInstances) {
    SCOPED_TRACE(apptest::fetchName(in.which));
    ScanScreen screen;
    FileStore::writeAllText(screen.dataFile(std::string(in.folder) + "/olmuhle.jpg"),
                            apptest::pngBytes(5, 5));
    auto& a = screen.actions();
    // A product found in the cache is not added to the list, so without this entry shownSize would
    // have nothing to read. The 5 × 5 therefore comes from this sprite, not from the file.
    if (in.which == Fetch::Product)
      a.prodcutsSpritesList = {engine::Sprite::ofWholeTexture(apptest::pictureOf(5, 5))};
    apptest::fetch(a, in.which, "olmuhle.jpg");  // from the cache: no request is made
    EXPECT_EQ(shownSize(screen, in.which), std::make_pair(5, 5));
    EXPECT_EQ(screen.runtime.web().inFlight(), 0u);
    // The fetches share one remembered name, whichever kind was asked for last.
    EXPECT_EQ(a.previusStandName, "olmuhle.jpg");
  }
}

TEST(PictureFetch, ACachedFileIsShownInsideTheEntryCallAndNoOutcomeIsWritten) {
  for (const Instance& in : kInstances) {
    SCOPED_TRACE(apptest::fetchName(in.which));
    ScanScreen screen;
    auto& a = screen.actions();
    // A request would get an error, so a picture on screen can only come from the file. The
    // request count at the end confirms that none was made.
    screen.server.route("/files/cached.png", Reply{.status = 500});
    FileStore::writeAllText(screen.dataFile(std::string(in.folder) + "/cached.png"),
                            apptest::pngBytes(6, 4));
    FileStore::writeAllText(screen.dataFile(in.outcome), "untouched");
    // 2 × 2 against the cached 6 × 4: the product panel must show this list entry and not the file
    // that was just found.
    auto sentinel = engine::Sprite::ofWholeTexture(apptest::pictureOf(2, 2));
    if (in.which == Fetch::Product) {
      a.prodcutsSpritesList = {sentinel};
      a.nameProdList = {"Aceite de oliva"};
    }
    // Puts the screen into the state the fetch has to change: a model and two indicators are
    // visible and tracking is stopped.
    screen.object("model").setActive(true);
    screen.object("LoaderTargetMarkless").setActive(true);
    screen.object("logoLoader").setActive(true);
    a.ArStop();

    apptest::fetch(a, in.which, screen.server.url("/files/cached.png"));
    // From here to the end of the switch no frame runs, so whatever is found was done inside the
    // entry call.
    EXPECT_FALSE(screen.shown("loader"));
    switch (in.which) {
      case Fetch::Image: {
        ASSERT_NE(screen.planeTexture(), nullptr);
        EXPECT_EQ(screen.planeTexture()->width(), 6);
        auto stand = spriteOf(screen, "virtualStandImg");
        ASSERT_NE(stand, nullptr);
        EXPECT_EQ(stand->rect(), (engine::Rect{0, 0, 6, 4}));
        EXPECT_EQ(stand->pivot(), (engine::Vec2{0.5f, 0.5f}));
        EXPECT_TRUE(screen.shown("ImageD"));
        EXPECT_FALSE(screen.shown("model")) << "2D content replaces a model";
        EXPECT_FALSE(screen.shown("logoLoader"));
        EXPECT_FALSE(screen.shown("LoaderTargetMarkless"));
        EXPECT_TRUE(screen.shown("btnScreenshot"));
        break;
      }
      case Fetch::Logo:
        EXPECT_EQ(shownSize(screen, in.which), std::make_pair(6, 4));
        EXPECT_FALSE(screen.shown("logoLoader"));
        EXPECT_FALSE(screen.shown("LoaderTargetMarkless"));
        EXPECT_TRUE(screen.shown("btnScreenshot"));
        // The stand image leaves the model alone, unlike the 2D image above.
        EXPECT_TRUE(screen.shown("model"));
        break;
      case Fetch::Product:
        EXPECT_EQ(spriteOf(screen, "screenProducts/productImage"), sentinel);
        EXPECT_EQ(screen.text("screenProducts/txtProductName"), "Aceite de oliva");
        EXPECT_EQ(a.prodcutsSpritesList.size(), 1u);
        // Tracking was stopped before the call; finding the product in the cache starts it again.
        EXPECT_TRUE(screen.arEngine.imageTracker()->isActive());
        break;
    }
    EXPECT_EQ(screen.runtime.web().inFlight(), 0u);
    // Ten frames are more than the six that a delayed outcome takes, so a write that was merely
    // late would be seen below.
    testsupport::runFrames(screen.runtime, 10);
    EXPECT_EQ(FileStore::readAllText(screen.dataFile(in.outcome)), "untouched");
    EXPECT_EQ(screen.server.requestCount(), 0u);
  }
}

TEST(PictureFetch, TheSameNameAgainShowsTheCachedFileOrClearsTheStandPanel) {
  for (Fetch which : {Fetch::Image, Fetch::Logo}) {
    for (bool cached : {true, false}) {
      SCOPED_TRACE(std::string(apptest::fetchName(which)) + (cached ? ", cached" : ", missing"));
      ScanScreen screen;
      auto& a = screen.actions();
      screen.server.route("/files/s.png", Reply{.body = apptest::pngBytes(6, 4)});
      if (cached)
        FileStore::writeAllText(screen.dataFile("/Images/s.png"), apptest::pngBytes(6, 4));
      // Presets the remembered name, so the first call already counts as a repeat.
      a.previusStandName = "s.png";
      auto& panel = *screen.object("virtualStandImg").getComponent<engine::Image>();
      // An old 2 × 2 picture tells the two cases apart: a cached file replaces it with 6 × 4, a
      // missing file clears it at once and a download starts.
      panel.setSprite(engine::Sprite::ofWholeTexture(apptest::pictureOf(2, 2)));

      apptest::fetch(a, which, screen.server.url("/files/s.png"));
      if (cached) {
        ASSERT_NE(panel.sprite(), nullptr);
        EXPECT_EQ(panel.sprite()->rect(), (engine::Rect{0, 0, 6, 4}));
        EXPECT_EQ(screen.runtime.web().inFlight(), 0u);
        if (which == Fetch::Image) {
          // Plane and stand panel share one texture object, not two equal copies.
          EXPECT_EQ(screen.planeTexture(), panel.sprite()->texture());
          EXPECT_TRUE(screen.shown("ImageD"));
        }
      } else {
        EXPECT_EQ(panel.sprite(), nullptr);
        EXPECT_EQ(screen.runtime.web().inFlight(), 1u);
        ASSERT_TRUE(screen.settle());
        ASSERT_NE(panel.sprite(), nullptr);
        EXPECT_EQ(panel.sprite()->rect(), (engine::Rect{0, 0, 6, 4}));
      }
      EXPECT_FALSE(screen.shown("logoLoader"));
    }
  }
}

TEST(PictureFetch, AFailedDownloadStoresItsErrorAndWritesNoCacheFile) {
  struct Row {
    Instance in;
    bool deadServer;
    const char* error;
  };
  // The product picture has no row for the dead server; its failure is covered by the 404.
  const Row rows[] = {{kInstances[0], false, "404 Not Found"},
                      {kInstances[1], false, "404 Not Found"},
                      {kInstances[2], false, "404 Not Found"},
                      {kInstances[0], true, "Couldn't connect to server"},
                      {kInstances[1], true, "Couldn't connect to server"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(apptest::fetchName(row.in.which)) + ": " + row.error);
    ScanScreen screen;
    auto& a = screen.actions();
    const std::string url =
        row.deadServer
            ? "http://127.0.0.1:" + std::to_string(testsupport::HttpFixture::deadPort()) +
                  "/stand_b12.jpg"
            : screen.server.url("/files/stand_b12.jpg");
    const std::string outcome = screen.dataFile(row.in.outcome);
    // An outcome from an earlier success, so the moment at which the error replaces it can be
    // seen.
    FileStore::writeAllText(outcome, "Ok");
    const std::string failure = std::string("Contenido no encontrado, Error: ") + row.error;

    apptest::fetch(a, row.in.which, url);
    // Runs until the label shows the failure and stops in that frame, before the delayed part of
    // the failure handling.
    ASSERT_TRUE(testsupport::runUntilReal(
        screen.runtime, [&] { return screen.text("loader/txtLoader") == failure; }));
    // Shown at once, stored 0.1 s later.
    EXPECT_EQ(FileStore::readAllText(outcome), "Ok");
    // Tracking stays off until the delayed step, which also stores the error and hides the loader.
    EXPECT_FALSE(screen.arEngine.imageTracker()->isActive());
    // Six frames make the 0.1 s, and one is to spare.
    testsupport::runFrames(screen.runtime, 7);
    EXPECT_EQ(FileStore::readAllText(outcome), row.error);
    EXPECT_EQ(screen.text("loader/txtLoader"), failure);
    EXPECT_FALSE(
        FileStore::fileExists(screen.dataFile(std::string(row.in.folder) + "/stand_b12.jpg")));
    EXPECT_FALSE(screen.shown("loader"));
    EXPECT_FALSE(screen.shown("loaderWaiting"));
    // Only the stand image's failure hides its loading indicator; the 2D image's leaves it.
    EXPECT_EQ(screen.shown("logoLoader"), row.in.which == Fetch::Image);
    EXPECT_TRUE(screen.arEngine.imageTracker()->isActive());
    EXPECT_EQ(shownSize(screen, row.in.which), std::make_pair(0, 0));
  }
}

TEST(PictureFetch, AskingAgainAfterAFailureRetriesOnlyTheStandAnd2DImages) {
  for (const Instance& in : kInstances) {
    SCOPED_TRACE(apptest::fetchName(in.which));
    ScanScreen screen;
    const std::string url = screen.server.url("/files/missing.jpg");
    apptest::fetch(screen.actions(), in.which, url);
    ASSERT_TRUE(screen.settle());
    // Lets the delayed failure step finish before the same address is asked for again.
    testsupport::runFrames(screen.runtime, 8);
    apptest::fetch(screen.actions(), in.which, url);
    ASSERT_TRUE(screen.settle());
    testsupport::runFrames(screen.runtime, 8);
    // A failed name stays remembered. The stand and 2D images look into the cache again for a
    // repeated name, miss and send a second request; a repeated product name starts no download,
    // so its count stays at 1.
    EXPECT_EQ(screen.server.requestsTo("/files/missing.jpg").size(),
              in.which == Fetch::Product ? 1u : 2u);
  }
}

TEST(PictureFetch, AFileThatAppearedDuringTheDownloadIsNotOverwritten) {
  const std::string downloaded = apptest::jpegBytes(16, 16);
  const std::string meanwhile = apptest::pngBytes(3, 2);
  for (const Instance& in : kInstances) {
    SCOPED_TRACE(apptest::fetchName(in.which));
    ScanScreen screen;
    // The delay leaves time to place another file under the same name while the reply is still on
    // its way.
    screen.server.route("/files/p.jpg", Reply{.body = downloaded,
                                              .contentType = "image/jpeg",
                                              .delay = std::chrono::milliseconds(150)});
    apptest::fetch(screen.actions(), in.which, screen.server.url("/files/p.jpg"));
    screen.runtime.frame();
    // The file below must be written during the download. Were the request already over, the test
    // would check something else.
    ASSERT_EQ(screen.runtime.web().inFlight(), 1u);
    const std::string cacheFile = screen.dataFile(std::string(in.folder) + "/p.jpg");
    FileStore::writeAllText(cacheFile, meanwhile);

    ASSERT_TRUE(screen.settle());
    EXPECT_EQ(FileStore::readAllText(cacheFile), meanwhile);
    // Finding the file already there is no failure: the outcome is the same as after a normal
    // write.
    EXPECT_EQ(FileStore::readAllText(screen.dataFile(in.outcome)), "Ok");
    if (in.which == Fetch::Product) {
      EXPECT_TRUE(screen.actions().prodcutsSpritesList.empty()) << "only a written file is added";
    } else {
      // What is shown comes from the file on disk, 3 × 2, and not from the downloaded 16 × 16.
      EXPECT_EQ(shownSize(screen, in.which), std::make_pair(3, 2));
    }
  }
}

TEST(PictureFetch, OfTwoOverlappingDownloadsOfOneNameTheFirstToFinishWritesTheFile) {
  ScanScreen screen;
  const std::string fast = apptest::pngBytes(3, 3);
  const std::string slow = apptest::pngBytes(9, 9);
  screen.server.route("/a/x.png", Reply{.body = fast, .delay = std::chrono::milliseconds(20)});
  screen.server.route("/b/x.png", Reply{.body = slow, .delay = std::chrono::milliseconds(200)});
  auto& a = screen.actions();
  // The slow address goes first, so the order of starting and the order of finishing differ. The
  // fast reply writes 3 × 3; about 180 ms later the slow one finds the file there and leaves it.
  a.Download2DModel(screen.server.url("/b/x.png"));
  a.Download2DModel(screen.server.url("/a/x.png"));  // same name: goes to the cache step again
  // Both run at once: while no file exists yet, a repeated name starts a download of its own.
  EXPECT_EQ(screen.runtime.web().inFlight(), 2u);
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(FileStore::readAllText(screen.dataFile("/Images/x.png")), fast);
  EXPECT_EQ(shownSize(screen, Fetch::Image), std::make_pair(3, 3));
  EXPECT_EQ(FileStore::readAllText(screen.dataFile("/ServerMessage")), "Ok");
}

TEST(PictureFetch, TwoAddressesEndingInTheSameNameShareOneCacheFile) {
  struct Row {
    Fetch which;
    bool otherNameBetween;
  };
  // The product has no row without a name between, because a repeated product name does not get as
  // far as the cache.
  for (Row row : {Row{Fetch::Image, false}, Row{Fetch::Image, true}, Row{Fetch::Logo, false},
                  Row{Fetch::Logo, true}, Row{Fetch::Product, true}}) {
    SCOPED_TRACE(std::string(apptest::fetchName(row.which)) +
                 (row.otherNameBetween ? ", another name between" : ""));
    ScanScreen screen;
    auto& a = screen.actions();
    screen.server.route("/first/stand.png", Reply{.body = apptest::pngBytes(7, 5)});
    screen.server.route("/second/stand.png", Reply{.body = apptest::pngBytes(11, 11)});
    apptest::fetch(a, row.which, screen.server.url("/first/stand.png"));
    ASSERT_TRUE(screen.settle());
    ASSERT_EQ(shownSize(screen, row.which), std::make_pair(7, 5));
    if (row.otherNameBetween) {
      // The file goes into both folders, so the bare name "other.png" is found in the cache for
      // each kind. That fetch changes the remembered name without a request, and the third fetch
      // no longer counts as a repeat.
      FileStore::writeAllText(screen.dataFile("/Images/other.png"), apptest::pngBytes(2, 2));
      FileStore::writeAllText(screen.dataFile("/Prodcuts/other.png"), apptest::pngBytes(2, 2));
      apptest::fetch(a, row.which, "other.png");
      ASSERT_EQ(a.previusStandName, "other.png");
    }
    apptest::fetch(a, row.which, screen.server.url("/second/stand.png"));
    testsupport::runFrames(screen.runtime, 3);
    ASSERT_TRUE(screen.settle());
    EXPECT_TRUE(screen.server.requestsTo("/second/stand.png").empty());
    // The second address would have given 11 × 11. For the product the end of the list is still
    // the first download, as pictures found in the cache are not appended.
    EXPECT_EQ(shownSize(screen, row.which), std::make_pair(7, 5));
  }
}

TEST(PictureFetch, TheProgressLabelAndRingFollowTheDownload) {
  // Eight equal chunks: the progress passes 0.125, 0.375, 0.5, 0.625, 0.875; halves round to the
  // even neighbour.
  std::string picture = apptest::jpegBytes(40, 40);
  // Fills up to a multiple of eight so that the chunks are equal. A size of 1003 leaves a rest of
  // 3 and gets 5 bytes, making chunks of 126; a size that already fits gets none.
  picture.append((8 - picture.size() % 8) % 8, '\0');  // trailing bytes after the image end
  for (const Instance& in : kInstances) {
    SCOPED_TRACE(apptest::fetchName(in.which));
    ScanScreen screen;
    screen.server.route("/files/big.jpg", Reply{.body = picture,
                                                .contentType = "image/jpeg",
                                                .trickleChunk = picture.size() / 8,
                                                .trickleEvery = std::chrono::milliseconds(40)});
    auto& ring = *screen.object("loader").getComponent<engine::Image>();
    // The ring starts full. The stand image does not drive it, so its fill must still be 1 at
    // every label seen.
    ring.setFillAmount(1);
    std::map<std::string, float> seen;  // label text → ring fill at the time
    // Start as true and are joined with each sample, so a single frame in the wrong state is
    // enough to make one false.
    bool planeHiddenWhileLoading = true, waitingShownWhileLoading = true,
         logoLoaderShownWhileLoading = true;
    apptest::fetch(screen.actions(), in.which, screen.server.url("/files/big.jpg"));
    ASSERT_TRUE(testsupport::runUntilReal(screen.runtime, [&] {
      if (screen.runtime.web().inFlight() == 0) return true;
      // The first fill seen with a label is kept; later frames with the same label do not replace
      // it.
      seen.emplace(screen.text("loader/txtLoader"), ring.fillAmount());
      planeHiddenWhileLoading &= !screen.shown("ImageD");
      waitingShownWhileLoading &= screen.shown("loaderWaiting");
      logoLoaderShownWhileLoading &= screen.shown("logoLoader");
      return false;
    }));
    ASSERT_TRUE(screen.settle());
    // Every label seen is one of the chunks' percentages with the ring at that fill. A loaded
    // machine may run one frame across two chunks, so not every chunk need show; most must.
    const bool ringFollows = in.which != Fetch::Logo;
    // The labels at the half percents: 12.5 becomes 12, 37.5 becomes 38, 62.5 becomes 62 and 87.5
    // becomes 88.
    const std::map<std::string, float> chunks = {{"0%", 0.0f},     {"12%", 0.125f}, {"25%", 0.25f},
                                                 {"38%", 0.375f},  {"50%", 0.5f},   {"62%", 0.625f},
                                                 {"75%", 0.75f},   {"88%", 0.875f}, {"100%", 1.0f}};
    int between = 0;
    for (const auto& [label, fill] : seen) {
      // No percentage is written yet in such a frame, so there is nothing to compare the ring
      // with.
      if (label.empty()) continue;
      ASSERT_TRUE(chunks.count(label)) << label << " in " << testing::PrintToString(seen);
      EXPECT_FLOAT_EQ(fill, ringFollows ? chunks.at(label) : 1.0f) << label;
      between += label != "0%" && label != "100%";
    }
    // Seven labels lie between 0% and 100%, and four of them are enough.
    EXPECT_GE(between, 4) << testing::PrintToString(seen);
    EXPECT_EQ(screen.text("loader/txtLoader"), "");
    EXPECT_EQ(shownSize(screen, in.which), std::make_pair(40, 40));
    if (in.which != Fetch::Product) {
      EXPECT_TRUE(planeHiddenWhileLoading);
      EXPECT_TRUE(logoLoaderShownWhileLoading);
    }
    if (in.which == Fetch::Image) {
      EXPECT_TRUE(waitingShownWhileLoading);
    }
  }
}

TEST(PictureFetch, BytesThatAreNoPictureGiveTheDecodersEmptyResult) {
  // A page instead of a picture, and an empty body. A download is judged by its transfer and not
  // by its content, so both are stored and reported as "Ok".
  for (const char* body : {"<html>Mantenimiento</html>", ""}) {
    for (const Instance& in : kInstances) {
      SCOPED_TRACE(std::string(apptest::fetchName(in.which)) + " '" + body + "'");
      ScanScreen screen;
      screen.server.route("/files/broken.jpg", Reply{.body = body, .contentType = "image/jpeg"});
      apptest::fetch(screen.actions(), in.which, screen.server.url("/files/broken.jpg"));
      ASSERT_TRUE(screen.settle());
      EXPECT_EQ(FileStore::readAllText(screen.dataFile(in.outcome)), "Ok");
      EXPECT_EQ(FileStore::readAllText(screen.dataFile(std::string(in.folder) + "/broken.jpg")),
                body);
      // The decoder's 1 × 1 texture is shown like any picture. For a product it is also appended
      // to the list.
      EXPECT_EQ(shownSize(screen, in.which), std::make_pair(1, 1));
      if (in.which == Fetch::Image) {
        EXPECT_TRUE(screen.shown("ImageD"));
        EXPECT_EQ(spriteOf(screen, "virtualStandImg")->rect(), (engine::Rect{0, 0, 1, 1}));
      }
    }
  }
}

TEST(PictureFetch, ProductPicturesAreAppendedOnlyWhenNewlyWrittenOrReloaded) {
  ScanScreen screen;
  auto& a = screen.actions();
  screen.server.route("/p/p1.png", Reply{.body = apptest::pngBytes(8, 6)});
  screen.server.route("/p/p2.png", Reply{.body = apptest::pngBytes(4, 4)});

  a.DownloadProduct(screen.server.url("/p/p1.png"));
  ASSERT_TRUE(screen.settle());
  ASSERT_EQ(a.prodcutsSpritesList.size(), 1u);
  EXPECT_EQ(a.prodcutsSpritesList[0]->rect(), (engine::Rect{0, 0, 8, 6}));
  EXPECT_EQ(spriteOf(screen, "screenProducts/productImage"), a.prodcutsSpritesList[0]);
  EXPECT_EQ(FileStore::readAllText(screen.dataFile("/ServerMessageProd")), "Ok");
  // The file may be absent altogether, and the first half of the condition then keeps it from
  // being read. A product's success must not be reported in the outcome file of the other two
  // fetches.
  EXPECT_FALSE(FileStore::fileExists(screen.dataFile("/ServerMessage")) &&
               FileStore::readAllText(screen.dataFile("/ServerMessage")) == "Ok");
  EXPECT_EQ(screen.text("loader/txtLoader"), "");
  EXPECT_FALSE(screen.shown("loader"));

  // The remembered name again: only the progress ring is shown.
  a.DownloadProduct(screen.server.url("/p/p1.png"));
  // Shown by the call itself; the list and the request count below stay as they were.
  EXPECT_TRUE(screen.shown("loader"));
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(a.prodcutsSpritesList.size(), 1u);
  EXPECT_EQ(screen.server.requestsTo("/p/p1.png").size(), 1u);

  // A new picture is appended; the panel then shows the first entry of the list.
  a.DownloadProduct(screen.server.url("/p/p2.png"));
  ASSERT_TRUE(screen.settle());
  ASSERT_EQ(a.prodcutsSpritesList.size(), 2u);
  EXPECT_EQ(a.prodcutsSpritesList[1]->rect().width, 4);
  // The panel keeps showing p1, although p2 is the one that just arrived.
  EXPECT_EQ(spriteOf(screen, "screenProducts/productImage"), a.prodcutsSpritesList[0]);

  // The first picture again, after another name: read from the cache, not appended again.
  a.DownloadProduct(screen.server.url("/p/p1.png"));
  EXPECT_EQ(a.prodcutsSpritesList.size(), 2u);
  EXPECT_EQ(screen.server.requestsTo("/p/p1.png").size(), 1u);

  // Reloading a cached picture appends it 0.1 s later and shows it.
  screen.object("loader").setActive(true);
  a.ReloadImage("p2.png");
  EXPECT_FALSE(screen.shown("loader"));
  // Five frames fall short of 0.1 s and the sixth completes it, hence the unchanged count here and
  // the new entry after one more frame.
  testsupport::runFrames(screen.runtime, 5);
  EXPECT_EQ(a.prodcutsSpritesList.size(), 2u);
  screen.runtime.frame();
  ASSERT_EQ(a.prodcutsSpritesList.size(), 3u);
  EXPECT_EQ(a.prodcutsSpritesList[2]->rect().width, 4);
  // Unlike a download, reloading shows the appended entry and not the first one. The list now
  // holds p2 twice, at 1 and 2.
  EXPECT_EQ(spriteOf(screen, "screenProducts/productImage"), a.prodcutsSpritesList[2]);
}

TEST(PictureFetch, ANameThatIsNoFileNameFailsAndWritesNothingInTheDataFolder) {
  // The names cut from these are empty, "." and "..". Joined to the cache folder they would mean
  // the folder itself or the one above it, not a file.
  for (const char* tail : {"/files/", "/files/.", "/files/.."}) {
    for (const Instance& in : kInstances) {
      SCOPED_TRACE(std::string(apptest::fetchName(in.which)) + " " + tail);
      ScanScreen screen;
      // One frame first, so whatever the screen creates at its start is already part of the
      // snapshot.
      screen.runtime.frame();
      const std::string outcome = screen.dataFile(in.outcome);
      // Written before the snapshot: replacing its content later adds no path, and the two sets
      // can be compared whole.
      FileStore::writeAllText(outcome, "Ok");
      const auto before = filesUnder(screen.runtime.dataFolder().rootPath());

      apptest::fetch(screen.actions(), in.which, screen.server.url(tail));
      // Covers the 0.1 s after which a failure is stored, so the outcome read next is the new one.
      testsupport::runFrames(screen.runtime, 8);
      const std::string error = FileStore::readAllText(outcome);
      EXPECT_NE(error.find("invalid cache file name"), std::string::npos) << error;
      EXPECT_EQ(screen.text("loader/txtLoader"), "Contenido no encontrado, Error: " + error);
      // The name is refused before the network is used.
      EXPECT_EQ(screen.server.requestCount(), 0u);
      EXPECT_EQ(filesUnder(screen.runtime.dataFolder().rootPath()), before);
      // The refusal must end like other failures, with tracking running again.
      EXPECT_TRUE(screen.arEngine.imageTracker()->isActive());
    }
  }
}

TEST(LoadSprite, MakesACentredSpriteOverTheWholeDecodedPicture) {
  ScanScreen screen;
  const std::string folder = screen.dataFile("/Images");
  screen.runtime.frame();
  FileStore::writeAllText(folder + "/a.png", apptest::pngBytes(7, 3));
  FileStore::writeAllText(folder + "/b.jpg", apptest::jpegBytes(5, 5));
  FileStore::writeAllText(folder + "/c.jpg", "not a picture");
  struct Case {
    std::string path;
    int width;  // 0: no sprite
    int height;
  };
  // An empty path, a missing file and a folder give no sprite at all. A file that exists but
  // cannot be decoded gives a 1 × 1 sprite, so a check for null does not detect a broken picture.
  const Case cases[] = {{"", 0, 0},
                        {folder + "/missing.png", 0, 0},
                        {folder, 0, 0},
                        {folder + "/a.png", 7, 3},
                        {folder + "/b.jpg", 5, 5},
                        {folder + "/c.jpg", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Two components have a LoadSprite of their own. Running both through the same cases keeps
    // them in step.
    for (auto sprite :
         {screen.actions().LoadSprite(c.path), apptest::trackingOf(screen).LoadSprite(c.path)}) {
      if (c.width == 0) {
        EXPECT_EQ(sprite, nullptr);
        continue;
      }
      ASSERT_NE(sprite, nullptr);
      EXPECT_EQ(sprite->rect(),
                (engine::Rect{0, 0, static_cast<float>(c.width), static_cast<float>(c.height)}));
      // The pivot is given as a fraction of the size, so the centre is 0.5 for the 7 × 3 picture
      // as well as for the square one.
      EXPECT_EQ(sprite->pivot(), (engine::Vec2{0.5f, 0.5f}));
      EXPECT_EQ(sprite->texture()->width(), c.width);
    }
  }
}

}  // namespace
