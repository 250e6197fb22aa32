// The products panel filled from a 2D record's products: the real fair-server puts the
// exhibitor's products into the record, their pictures are fetched in order after the dispatch,
// and the products button appears once one is in. Records without products change nothing.
#include <gtest/gtest.h>

#include "engine/storage/file_store.h"
#include "tests/app/media/fair_server_fixture.h"
#include "tests/app/media/scanner_screen.h"

using mediatest::FairServerFixture;
using mediatest::ScannerScreen;
using testsupport::Reply;

namespace {

void recognise(ScannerScreen& screen, const std::string& id) {
  if (!screen.arEngine.recognitionRunning()) {  // after a recognition: look away, scan again
    screen.arBackend.setStatus("CloudTarget", ar::TrackingStatus::NoPose);
    screen.runtime.frame();
    screen.press("BG/ResetScan");
    testsupport::runSeconds(screen.runtime, 0.2);
  }
  std::string why;
  ASSERT_TRUE(screen.arEngine.recognitionRunning(&why)) << "why: " << why;
  screen.arBackend.pushSearchResult({"a logo", id, std::string("stand"), 3, "0x1"});
  screen.runtime.frame();
  screen.arBackend.setStatus("CloudTarget", ar::TrackingStatus::Tracked);
  testsupport::runFrames(screen.runtime, 7);
  ASSERT_TRUE(screen.settle());
  // The pictures come one after the other; each has its own exchange.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(screen.settle());
  testsupport::runSeconds(screen.runtime, 0.5);
  ASSERT_TRUE(screen.settle());
}

TEST(ProductsFromARecord, TheExhibitorsProductsFillThePanelInTheirOrder) {
  FairServerFixture fair;
  ScannerScreen screen([&](scenes::AppConfig& c) {
    c.targetSubmit = fair.url("/target/submit");
    c.targetRecord = fair.url("/record");
  });
  recognise(screen, FairServerFixture::kLogo);
  auto& actions = *screen.card().scene().findFirstComponent<app::CloudContentManager>();
  EXPECT_EQ(actions.nameProdList,
            (std::vector<std::string>{"Producto 1", "Producto 2", "Producto 3"}));
  ASSERT_EQ(actions.urlImageList.size(), 3u);
  EXPECT_EQ(actions.urlImageList[1], fair.url("/files/products/p2.jpg"));
  ASSERT_EQ(actions.prodcutsSpritesList.size(), 3u);
  EXPECT_EQ(actions.nActions, 3);
  EXPECT_TRUE(screen.shown("btnProducts"));

  screen.press("btnProducts");
  EXPECT_TRUE(screen.shown("screenProducts"));
  EXPECT_EQ(screen.text("screenProducts/txtProductName"), "Producto 1");
  EXPECT_EQ(screen.sprite("screenProducts/productImage")->texture()->width(), 10);
  screen.press("screenProducts/btnNextProduct");
  screen.press("screenProducts/btnNextProduct");
  EXPECT_EQ(screen.text("screenProducts/txtProductName"), "Producto 3");
  EXPECT_EQ(screen.sprite("screenProducts/productImage")->texture()->width(), 30);
  EXPECT_FALSE(screen.shown("screenProducts/btnNextProduct"));
  screen.press("screenProducts/CloseProductsScreen");
  testsupport::runSeconds(screen.runtime, 0.2);

  // Recognised again: the pictures come from the cache, in the same order.
  recognise(screen, FairServerFixture::kLogo);
  EXPECT_EQ(actions.nameProdList.size(), 3u);
  ASSERT_EQ(actions.prodcutsSpritesList.size(), 3u);
  EXPECT_EQ(actions.prodcutsSpritesList[2]->texture()->width(), 30);

  // Another logo, without products: the lists go with the last target, and so does the button.
  recognise(screen, "not-a-registered-logo");
  EXPECT_TRUE(actions.prodcutsSpritesList.empty());
  EXPECT_FALSE(screen.shown("btnProducts"));
}

TEST(ProductsFromARecord, AMissingPictureTakesItsNameAlongAndRecordsWithoutProductsChangeNothing) {
  ScannerScreen screen;
  const std::string record =
      R"({"data":{"TargetId":101,"AwarenessType":11,"AssetJPG":")" +
      screen.server.url("/files/stand.jpg") + R"(","Products":[{"Name":"Uno","Picture":")" +
      screen.server.url("/files/uno.jpg") + R"("},{"Name":"Perdido","Picture":")" +
      screen.server.url("/files/gone.jpg") +
      R"("},{"Name":"Sin foto"},{"Name":"Tres","Picture":")" +
      screen.server.url("/files/tres.jpg") + R"("}]},"status":"ok"})";
  screen.server.route("/target/submit", Reply{.body = "ok"});
  screen.server.route("/record", Reply{.body = record});
  for (auto [path, width] : {std::pair{"/files/stand.jpg", 64}, std::pair{"/files/uno.jpg", 11},
                             std::pair{"/files/tres.jpg", 13}})
    screen.server.route(path, Reply{.body = mediatest::jpegPicture(width, 9, 50)});
  recognise(screen, "any");
  auto& actions = *screen.card().scene().findFirstComponent<app::CloudContentManager>();
  EXPECT_EQ(actions.nameProdList, (std::vector<std::string>{"Uno", "Tres"}));
  ASSERT_EQ(actions.prodcutsSpritesList.size(), 2u);
  EXPECT_EQ(actions.prodcutsSpritesList[1]->texture()->width(), 13);
  EXPECT_EQ(actions.nActions, 2);
  EXPECT_TRUE(screen.shown("btnProducts"));

  // The stand's picture missing: its failure text stays and no product is fetched.
  ScannerScreen missing;
  missing.server.route("/target/submit", Reply{.body = "ok"});
  missing.server.route("/record", Reply{.body = R"({"data":{"TargetId":101,"AwarenessType":11,)"
                                                R"("AssetJPG":")" +
                                                missing.server.url("/files/none.jpg") +
                                                R"(","Products":[{"Name":"Uno","Picture":")" +
                                                missing.server.url("/files/uno.jpg") + "\"}]}}"});
  missing.server.route("/files/uno.jpg", Reply{.body = mediatest::jpegPicture(11, 9, 50)});
  recognise(missing, "any");
  EXPECT_EQ(missing.text("loader/txtLoader"), "Contenido no encontrado, Error: 404 Not Found");
  EXPECT_TRUE(missing.server.requestsTo("/files/uno.jpg").empty());
  EXPECT_FALSE(missing.shown("btnProducts"));

  // The same kind of record without products: the lists stay as they were, no button.
  ScannerScreen plain;
  plain.server.route("/target/submit", Reply{.body = "ok"});
  plain.server.route("/record", Reply{.body = R"({"data":{"TargetId":101,"AwarenessType":11,)"
                                              R"("AssetJPG":")" +
                                              plain.server.url("/files/stand.jpg") + "\"}}"});
  plain.server.route("/files/stand.jpg", Reply{.body = mediatest::jpegPicture(64, 9, 50)});
  recognise(plain, "any");
  auto& plainActions = *plain.card().scene().findFirstComponent<app::CloudContentManager>();
  EXPECT_TRUE(plainActions.nameProdList.empty());
  EXPECT_EQ(plainActions.nActions, 1);  // the scene's value
  EXPECT_FALSE(plain.shown("btnProducts"));
}

}  // namespace
