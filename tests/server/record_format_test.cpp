// The record's keys are defined once, by the app's reader (app::ContentRecord): the server's
// records use exactly those names, for every key a record can carry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "app/shared/content_record.h"
#include "server/record_builder.h"

namespace servertest {
namespace {

using Keys = app::ContentRecord;

// Only names are compared; as a set they have no order, so the order in which keys are written
// does not matter.
std::set<std::string> keysOf(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

std::set<std::string> names(std::initializer_list<std::string_view> keys) {
  std::set<std::string> out;
  for (auto k : keys) out.insert(std::string(k));
  return out;
}

// Compares whole sets of keys, so a key the server adds fails as surely as one it leaves out or
// spells differently. Optional fields are filled in first, as one left empty might not be written
// at all.
TEST(RecordFormatTest, TheServerWritesTheKeysTheAppReads) {
  fairserver::RecordBuilder records("http://fair");
  fairserver::Target model;
  model.targetId = 7;
  model.kind = Keys::kKindModel;
  model.assetAndroid = "b.bundle";
  model.assetJpg = "s.jpg";
  model.assetVideo = "v.avi";
  auto record = nlohmann::json::parse(records.target(model));
  EXPECT_EQ(keysOf(record), names({Keys::kData, "status"}));
  EXPECT_EQ(record["status"], "ok");
  EXPECT_EQ(keysOf(record[Keys::kData]),
            names({Keys::kTargetId, Keys::kAwarenessType, Keys::kAssetAndroid, Keys::kAssetJPG,
                   Keys::kAssetVideo}));

  // Differs from the model in its kind only and is given a product, which adds the list to the
  // record.
  fairserver::Target image = model;
  image.kind = Keys::kKindImage;
  auto withProducts = nlohmann::json::parse(
      records.target(image, {fairserver::Product{"p1", "Aceite", std::string("p.jpg")}}));
  const auto& products = withProducts[Keys::kData][Keys::kProducts];
  // A missing list reads as null with size 0 and stops the test here, before products[0] is
  // touched.
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(keysOf(products[0]), names({Keys::kProductName, Keys::kProductPicture}));

  fairserver::Article article;
  article.targetId = 501;
  article.picture = "a.jpg";
  // By reference, to fill every slot: each picture and link key must then appear in the card
  // below.
  for (auto& t : article.tables) t = "t.png";
  for (auto& l : article.links) l = "https://x";
  auto card = nlohmann::json::parse(records.article(article))[Keys::kData];
  EXPECT_EQ(card[Keys::kAwarenessType], 0);  // an article's record has kind 0
  EXPECT_EQ(keysOf(card),
            names({Keys::kTargetId, Keys::kAwarenessType, Keys::kAssetJPG, Keys::kAssetVN,
                   Keys::kAssetRS, Keys::kAssetMA, Keys::kAssetIN, Keys::kAssetEM, Keys::kAssetCI,
                   Keys::kUrlRS, Keys::kUrlMA, Keys::kUrlIN, Keys::kUrlEM}));

  // An unknown target and an unknown barcode must give well-formed JSON as well, told apart from a
  // hit by the status.
  for (const std::string& unknown :
       {fairserver::RecordBuilder::unknownTarget(), fairserver::RecordBuilder::unknownBarcode()}) {
    EXPECT_EQ(nlohmann::json::parse(unknown)["status"], "unknown");
  }
}

}  // namespace
}  // namespace servertest
