// The article card: what a record read shows, the tables and their pages, the picture fetch's
// failure, the maximise switch and closing.
#include <gtest/gtest.h>

#include "app/media/more_info.h"
#include "engine/storage/file_store.h"
#include "engine/ui/horizontal_layout_group.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_layout.h"
#include "tests/app/media/fair_server_fixture.h"
#include "tests/app/media/scanner_screen.h"

using app::StorageLayout;
using mediatest::ScannerScreen;
using testsupport::Reply;

namespace {

// The same text answers two situations below: a record without a usable "data" object or list, and
// a table button whose key the record lacks or holds as null.
constexpr const char* kNotRegistered = "Este artículo no esta registrado en la base de datos.";

// Builds a record with a picture and two tables, of which only the RS table has a page address.
// `extra` lands inside the "data" object right after "UrlRS", so it must bring its own leading
// comma, as in `,"AssetMA":null`. The addresses point at the test server, but nothing answers
// there until a test adds the routes.
std::string article(ScannerScreen& screen, const std::string& extra = "") {
  return R"({"data":{"TargetId":501,"AwarenessType":0,"AssetJPG":")" +
         screen.server.url("/files/a.jpg") + R"(","AssetVN":")" +
         screen.server.url("/files/vn.jpg") + R"(","AssetRS":")" +
         screen.server.url("/files/rs.jpg") + R"(","UrlRS":"https://fair.test/rs")" + extra + "}}";
}

// Gives each file its own width (40, 20, 21), which is how the tests tell from the texture alone
// which picture the shared widget shows.
void servePictures(ScannerScreen& screen) {
  for (auto [path, width] : {std::pair{"/files/a.jpg", 40}, std::pair{"/files/vn.jpg", 20},
                             std::pair{"/files/rs.jpg", 21}})
    screen.server.route(
        path, Reply{.body = mediatest::jpegPicture(width, 8, 90), .contentType = "image/jpeg"});
}

// The card as the barcode scanner opens it: over the scanner, on the scanner's canvas.
void openCard(ScannerScreen& screen) {
  // The card is switched on by hand, so no code is decoded and no lookup is posted; each test
  // feeds the record itself through ReadJson.
  screen.chooseMode(StorageLayout::kBarcodeMarker);
  screen.object("ContentProduct").setActive(true);
}

TEST(ArticleCard, ARecordReadShowsWhetherTheArticleHasContent) {
  // A null message means the panel stays hidden. Data that is present but empty, as object or as
  // list, counts as "no content", while null data, a missing key or a record that is no object
  // counts as "not registered".
  const std::pair<const char*, const char*> rows[] = {
      {R"({"data":{"TargetId":501}})", nullptr},
      {R"({"data":{}})", "El target no tiene contenido"},
      {R"({"data":[]})", "El target no tiene contenido"},
      {R"({"status":"unknown"})", kNotRegistered},
      {R"({"data":null})", kNotRegistered},
      {R"([1,2])", kNotRegistered},
  };
  for (auto [record, message] : rows) {
    SCOPED_TRACE(record);
    // A fresh screen for each row, so a panel opened by one record can't satisfy the check for the
    // next.
    ScannerScreen screen;
    screen.card().ReadJson(record);
    EXPECT_EQ(screen.shown("ContentProduct/message"), message != nullptr);
    if (message) {
      EXPECT_EQ(screen.text("ContentProduct/message/txtMessage"), message);
    }
    // The record is kept whatever the message says, even when it is a bare list. Both sides go
    // through the parser and dump, so spacing in the source text doesn't matter.
    EXPECT_EQ(screen.card().itemData.dump(), engine::JsonValue::parse(record).dump());
  }
}

TEST(ArticleCard, AShowOperationWithoutItsKeyTellsSoAndLeavesTheCardAsItWas) {
  ScannerScreen screen;
  openCard(screen);
  screen.press("ContentProduct/horizontalLayoutGroup/ShowTableIN");  // before any record
  EXPECT_EQ(screen.text("ContentProduct/message/txtMessage"), kNotRegistered);
  EXPECT_FALSE(screen.shown("ContentProduct/nutriTable"));
  EXPECT_TRUE(screen.shown("ContentProduct/Logo"));

  // Covers both ways a key can be unusable: "AssetMA" is there but null, while the record has
  // nothing at all for the EM and CI tables.
  screen.card().ReadJson(article(screen, R"(,"AssetMA":null)"));
  for (const char* control : {"ShowTableMA", "ShowTableEM", "ShowTableCI"}) {
    SCOPED_TRACE(control);
    screen.card().CloseMessage();
    testsupport::runSeconds(screen.runtime, 0.2);
    screen.press(std::string("ContentProduct/horizontalLayoutGroup/") + control);
    EXPECT_EQ(screen.text("ContentProduct/message/txtMessage"), kNotRegistered);
    EXPECT_FALSE(screen.shown("ContentProduct/nutriTable"));
  }
  // The missing key has to end the operation before a download starts; nothing was settled here,
  // so a request begun by one of the presses could still show up.
  EXPECT_EQ(screen.runtime.web().inFlight(), 0u);
}

TEST(ArticleCard, TablesShareOneWidgetAndTheirPagesFollowTheTableShown) {
  ScannerScreen screen;
  servePictures(screen);
  openCard(screen);
  screen.card().ReadJson(article(screen));
  auto& moreInfo =
      *screen.object("ContentProduct/nutriTable/moreInfo").getComponent<app::MoreInfo>();

  screen.press("ContentProduct/horizontalLayoutGroup/ShowTableResp");
  // The page address is checked before settling: it is set by the press itself and doesn't wait
  // for the table's picture.
  EXPECT_EQ(moreInfo.url, "https://fair.test/rs");
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(screen.sprite("ContentProduct/imageTable/imgNutriTable")->texture()->width(), 21);
  // The same table again fetches nothing: the remembered name.
  screen.press("ContentProduct/horizontalLayoutGroup/ShowTableResp");
  // Read straight after the press, without settling, so a download started by that press would
  // still be counted.
  EXPECT_EQ(screen.runtime.web().inFlight(), 0u);
  EXPECT_EQ(screen.server.requestsTo("/files/rs.jpg").size(), 1u);

  screen.press("ContentProduct/horizontalLayoutGroup/ShowTableNutr");
  // The record has no page for this table, so the address left by the RS table must be cleared, or
  // the button would lead to the wrong page.
  EXPECT_EQ(moreInfo.url, "");
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(screen.sprite("ContentProduct/imageTable/imgNutriTable")->texture()->width(), 20);
  EXPECT_FALSE(screen.shown("ContentProduct/nutriTable/moreInfo/GoToMore"));

  // Back to the first table: read from the cache, no second download.
  screen.press("ContentProduct/horizontalLayoutGroup/ShowTableResp");
  // No settle comes before this check: a cached picture has to be on the widget by the time the
  // press returns.
  EXPECT_EQ(screen.sprite("ContentProduct/imageTable/imgNutriTable")->texture()->width(), 21);
  EXPECT_EQ(screen.server.requestsTo("/files/rs.jpg").size(), 1u);

  // A table whose record has no page of its own has no more-information button.
  screen.card().ReadJson(R"({"data":{"AssetEM":")" + screen.server.url("/files/a.jpg") + "\"}}");
  screen.press("ContentProduct/horizontalLayoutGroup/ShowTableEM");
  EXPECT_EQ(moreInfo.url, "");
  EXPECT_TRUE(screen.shown("ContentProduct/nutriTable"));

  // Passing false hides the table and brings the picture back without its loading sign; the
  // returned value is the state just set.
  EXPECT_FALSE(screen.card().TableStatus(false));
  EXPECT_FALSE(screen.shown("ContentProduct/nutriTable"));
  EXPECT_TRUE(screen.shown("ContentProduct/Logo"));
  EXPECT_FALSE(screen.shown("ContentProduct/Logo/logoLoader"));
}

TEST(ArticleCard, AFailedTableDownloadIsShownAtOnceAndStoredALittleLater) {
  ScannerScreen screen;
  openCard(screen);
  screen.card().ReadJson(article(screen));  // nothing is served: 404
  screen.press("ContentProduct/horizontalLayoutGroup/ShowTableNutr");
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(screen.text("ContentProduct/message/txtMessage"),
            "Contenido no encontrado, Error: 404 Not Found");
  EXPECT_FALSE(screen.shown("ContentProduct/nutriTable/loading"));
  // The message on the card is there once the download settles, but the file is written after a
  // short delay, so time has to run before reading it. The stored text is the bare status, without
  // the prefix shown to the visitor.
  testsupport::runSeconds(screen.runtime, 0.15);
  EXPECT_EQ(screen.layout().readText(StorageLayout::kServerMessageTable), "404 Not Found");
  // A failed download must leave no file under the picture's name, since "Tables" is where fetched
  // tables are kept.
  EXPECT_FALSE(
      engine::FileStore::fileExists(screen.runtime.dataFolder().path() + "/Tables/vn.jpg"));
}

TEST(ArticleCard, MaximisingFlipsTheLayoutOnlyWhenAllowed) {
  ScannerScreen screen;
  auto& card = screen.card();
  auto* mask = screen.object("ContentProduct/nutriTable").getComponent<engine::Mask>();
  auto* tableRect =
      screen.object("ContentProduct/nutriTable").getComponent<engine::RectTransform>();
  auto* holder = screen.object("ContentProduct/imageTable").getComponent<engine::RectTransform>();
  auto* layout = screen.object("ContentProduct/horizontalLayoutGroup")
                     .getComponent<engine::HorizontalLayoutGroup>();

  // `clickMax` is the permission and `isMax` the state: without the permission the call must leave
  // both the state and the mask alone.
  card.clickMax = false;
  card.MaximizeImageTable();
  EXPECT_FALSE(card.isMax);
  EXPECT_TRUE(mask->enabled());

  // Once allowed, one call changes everything together: the mask and the button row's layout group
  // go off, the holder turns about its middle, and a zero sizeDelta leaves the table no size
  // beyond its anchors.
  card.clickMax = true;
  card.MaximizeImageTable();
  EXPECT_TRUE(card.isMax);
  EXPECT_FALSE(mask->enabled());
  EXPECT_FALSE(layout->enabled());
  EXPECT_EQ(holder->pivot, (engine::Vec2{0.5f, 0.5f}));
  EXPECT_EQ(tableRect->anchorMax, (engine::Vec2{1, 1}));
  EXPECT_EQ(tableRect->sizeDelta, (engine::Vec2{0, 0}));

  // The same call switches back while `clickMax` stays true; the holder's pivot must return from
  // (0.5, 0.5) to (0.5, 1.0).
  card.MaximizeImageTable();
  EXPECT_FALSE(card.isMax);
  EXPECT_TRUE(mask->enabled());
  EXPECT_TRUE(layout->enabled());
  EXPECT_EQ(holder->pivot, (engine::Vec2{0.5f, 1.0f}));
}

TEST(ArticleCard, ClosingTheTablesRestoresThePictureTheScanLineAndTheTracker) {
  ScannerScreen screen;
  auto& card = screen.card();
  // Everything closing should restore is first put in the opposite state, so none of the checks
  // can pass merely because of how the scene starts.
  card.moreInfo->url = "https://fair.test/rs";
  screen.object("ContentProduct/Logo").setActive(false);
  screen.object("BG/scanLine").setActive(false);
  screen.arEngine.imageTracker()->stop();
  card.CLoseTables();
  EXPECT_EQ(card.moreInfo->url, "");
  EXPECT_TRUE(screen.shown("ContentProduct/Logo"));
  EXPECT_TRUE(screen.shown("BG/scanLine"));
  EXPECT_TRUE(screen.arEngine.imageTracker()->isActive());
}

}  // namespace

// What a visitor sees of the six table buttons: one row across the card, equal and apart, over
// the card's picture area; maximising leaves them where they were.
TEST(ArticleCard, TheTableButtonsStandInOneRowAcrossTheCard) {
  ScannerScreen screen;
  openCard(screen);
  const char* controls[] = {"ShowTableNutr", "ShowTableResp", "ShowTableMA",
                            "ShowTableIN",   "ShowTableEM",   "ShowTableCI"};
  // Measures the buttons anew at each call, on a 540 by 960 canvas, so the second call sees
  // whatever maximising changed.
  auto rects = [&] {
    const engine::UiLayout layout({540, 960});
    std::vector<engine::Rect> out;
    for (const char* c : controls)
      out.push_back(
          layout.rectOf(screen.object(std::string("ContentProduct/horizontalLayoutGroup/") + c)));
    return out;
  };
  const std::vector<engine::Rect> row = rects();
  for (std::size_t i = 0; i < row.size(); ++i) {
    SCOPED_TRACE(controls[i]);
    // Six equal buttons, apart and within 540, must each be narrower than 540 / 6 = 90; the lower
    // bound of 60 keeps them wide enough to touch.
    EXPECT_GT(row[i].width, 60);
    EXPECT_EQ(row[i].width, row[0].width);
    EXPECT_EQ(row[i].y, row[0].y);
    EXPECT_GE(row[i].x, 0);
    EXPECT_LE(row[i].x + row[i].width, 540);
    if (i > 0) {
      EXPECT_GT(row[i].x, row[i - 1].x + row[i - 1].width);  // apart, in scene order
    }
  }
  screen.card().MaximizeImageTable();
  // Whole rectangles are compared exactly, so any shift or resize of a single button fails.
  EXPECT_EQ(rects(), row);
}

// Every control of the open card takes a touch at its centre: nothing of the scanner under it,
// of the header over it or of the card itself stands in the way.
TEST(ArticleCard, EachControlOfTheCardTakesATouchAtItsCentre) {
  ScannerScreen screen;
  screen.object("walkTrought").setActive(false);  // the first run's walkthrough is over
  openCard(screen);
  const engine::UiLayout layout({540, 960});
  // The two ends of the table row stand for the row; the rest are the card's other controls.
  const char* controls[] = {"horizontalLayoutGroup/ShowTableNutr",
                            "horizontalLayoutGroup/ShowTableCI",
                            "message/CloseMessage",
                            "ShowLogo",
                            "MaximizeImageTable",
                            "CLoseTablesContent"};
  for (const char* control : controls) {
    SCOPED_TRACE(control);
    engine::GameObject& o = screen.object(std::string("ContentProduct/") + control);
    // The message panel is open only while its own close button is tested, so it can't lie over
    // the other controls.
    screen.object("ContentProduct/message")
        .setActive(std::string(control) == "message/CloseMessage");
    const engine::Rect r = layout.rectOf(o);
    // Asks which button a touch would reach and compares it by identity: with x 100 and width 60
    // the touch lands at x 130, and another button on top there would be returned instead.
    EXPECT_EQ(layout.buttonAt(*screen.runtime.scene(), {r.x + r.width / 2, r.y + r.height / 2}),
              o.getComponent<engine::Button>());
  }
}
