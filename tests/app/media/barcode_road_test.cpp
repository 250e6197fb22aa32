// The road of a barcode against the real fair-server: the menu's marker, a decoded code, the
// post, the record read, "/JsonDataBarCode", the card with its picture, a table fetched on
// request and its more-information page.
#include <gtest/gtest.h>

#include "engine/storage/file_store.h"
#include "tests/app/media/fair_server_fixture.h"
#include "tests/app/media/scanner_screen.h"

using app::StorageLayout;
using mediatest::FairServerFixture;
using mediatest::ScannerScreen;

namespace {

void pointAt(const FairServerFixture& fair, scenes::AppConfig& config) {
  config.barcodeSubmit = fair.url("/barcode/submit");
  config.barcodeRecord = fair.url("/record");
  config.targetSubmit = fair.url("/target/submit");
  config.targetRecord = fair.url("/record");
}

TEST(RoadOfABarcode, FromTheDecodedCodeToTheCardItsTablesAndTheirPages) {
  FairServerFixture fair;
  ScannerScreen screen([&](scenes::AppConfig& c) { pointAt(fair, c); });
  screen.chooseMode(StorageLayout::kBarcodeMarker);

  screen.decode(FairServerFixture::kArticle);
  EXPECT_TRUE(screen.shown("ContentProduct"));
  EXPECT_EQ(screen.loaderSetting(), 1);
  screen.runtime.frame();
  EXPECT_TRUE(screen.shown("qrScanner/loaderWaitLogoLoad"));  // follows "loader" every frame
  ASSERT_TRUE(screen.settle());

  const std::string stored =
      engine::FileStore::readAllText(screen.runtime.dataFolder().path() + "/JsonDataBarCode");
  EXPECT_NE(stored.find("\"TargetId\":501"), std::string::npos) << stored;
  EXPECT_EQ(screen.card().itemData["data"]["TargetId"].asInt(), 501);
  EXPECT_EQ(screen.loaderSetting(), 0);
  EXPECT_FALSE(screen.shown("qrScanner/loaderWaitLogoLoad"));
  EXPECT_FALSE(screen.shown("qrScanner/message"));
  EXPECT_FALSE(screen.shown("ContentProduct/message"));

  // The picture, on request: downloaded into "Tables" and shown.
  screen.press("ContentProduct/ShowLogo");
  ASSERT_TRUE(screen.settle());
  auto picture = screen.sprite("ContentProduct/imageTable/imgNutriTable");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->texture()->width(), 40);
  EXPECT_TRUE(
      engine::FileStore::fileExists(screen.runtime.dataFolder().path() + "/Tables/aceite.jpg"));
  EXPECT_EQ(screen.layout().readText(StorageLayout::kServerMessageTable), "Ok");

  // The second table and its more-information page.
  screen.press("ContentProduct/horizontalLayoutGroup/ShowTableResp");
  EXPECT_TRUE(screen.shown("ContentProduct/nutriTable"));
  EXPECT_FALSE(screen.shown("ContentProduct/Logo"));
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(screen.sprite("ContentProduct/imageTable/imgNutriTable")->texture()->width(), 21);
  EXPECT_TRUE(screen.shown("ContentProduct/nutriTable/moreInfo/GoToMore"));
  screen.press("ContentProduct/nutriTable/moreInfo/GoToMore");
  EXPECT_EQ(screen.device->openedUrls(), (std::vector<std::string>{"https://fair.test/more/RS"}));

  // The nutrition table has no page: the button goes.
  screen.press("ContentProduct/horizontalLayoutGroup/ShowTableNutr");
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(screen.sprite("ContentProduct/imageTable/imgNutriTable")->texture()->width(), 20);
  EXPECT_FALSE(screen.shown("ContentProduct/nutriTable/moreInfo/GoToMore"));

  // An unknown code, after the reset button armed the next scan.
  screen.press("qrScanner/resetBtn");
  screen.decode(FairServerFixture::kUnknownArticle);
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(screen.text("ContentProduct/message/txtMessage"),
            "Este artículo no esta registrado en la base de datos.");
  EXPECT_EQ(screen.text("qrScanner/message/txtMessage"), "Este artículo no esta registrado aún.");
  EXPECT_EQ(screen.text("MessageGO/txtMessage"), "No hay elementos que mostrar para este Target.");
  EXPECT_EQ(screen.loaderSetting(), 1);  // the card waits for nothing it will get
}

}  // namespace
