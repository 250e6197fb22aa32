// The record's format is defined once: the app reads the keys the server writes.
#include "app/shared/record_format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "app/shared/content_record.h"
#include "server/record_builder.h"

namespace servertest {
namespace {

namespace rf = recordformat;
using app::ContentRecord;

static_assert(ContentRecord::kData == rf::kData);
static_assert(ContentRecord::kTargetId == rf::kTargetId);
static_assert(ContentRecord::kAwarenessType == rf::kAwarenessType);
static_assert(ContentRecord::kAssetAndroid == rf::kAssetAndroid);
static_assert(ContentRecord::kAssetJPG == rf::kAssetJPG);
static_assert(ContentRecord::kAssetVideo == rf::kAssetVideo);
static_assert(ContentRecord::kKindModel == rf::kKindModel);
static_assert(ContentRecord::kKindImage == rf::kKindImage);
static_assert(ContentRecord::kKindVideo == rf::kKindVideo);
static_assert(ContentRecord::kAssetVN == rf::kTableAssetKeys[0] &&
              ContentRecord::kAssetRS == rf::kTableAssetKeys[1] &&
              ContentRecord::kAssetMA == rf::kTableAssetKeys[2] &&
              ContentRecord::kAssetIN == rf::kTableAssetKeys[3] &&
              ContentRecord::kAssetEM == rf::kTableAssetKeys[4] &&
              ContentRecord::kAssetCI == rf::kTableAssetKeys[5]);
static_assert(ContentRecord::kUrlRS == rf::kLinkUrlKeys[0] &&
              ContentRecord::kUrlMA == rf::kLinkUrlKeys[1] &&
              ContentRecord::kUrlIN == rf::kLinkUrlKeys[2] &&
              ContentRecord::kUrlEM == rf::kLinkUrlKeys[3]);

std::set<std::string> keysOf(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

TEST(RecordFormatTest, TheServerWritesTheKeysTheAppReads) {
  fairserver::RecordBuilder records("http://fair");
  fairserver::Target target;
  target.targetId = 7;
  target.kind = rf::kKindModel;
  target.assetAndroid = "b.bundle";
  target.assetJpg = "s.jpg";
  target.assetVideo = "v.avi";
  auto record = nlohmann::json::parse(records.target(target));
  EXPECT_EQ(keysOf(record),
            (std::set<std::string>{std::string(rf::kData), std::string(rf::kStatus)}));
  EXPECT_EQ(record[rf::kStatus], rf::kStatusOk);
  EXPECT_EQ(keysOf(record[rf::kData]),
            (std::set<std::string>{std::string(rf::kTargetId), std::string(rf::kAwarenessType),
                                   std::string(rf::kAssetAndroid), std::string(rf::kAssetJPG),
                                   std::string(rf::kAssetVideo)}));

  fairserver::Article article;
  article.targetId = 501;
  article.picture = "a.jpg";
  for (auto& t : article.tables) t = "t.png";
  for (auto& l : article.links) l = "https://x";
  auto card = nlohmann::json::parse(records.article(article))[rf::kData];
  EXPECT_EQ(card[rf::kAwarenessType], rf::kKindArticle);
  std::set<std::string> expected = {std::string(rf::kTargetId), std::string(rf::kAwarenessType),
                                    std::string(rf::kAssetJPG)};
  for (auto key : rf::kTableAssetKeys) expected.insert(std::string(key));
  for (auto key : rf::kLinkUrlKeys) expected.insert(std::string(key));
  EXPECT_EQ(keysOf(card), expected);

  for (const std::string& unknown :
       {fairserver::RecordBuilder::unknownTarget(), fairserver::RecordBuilder::unknownBarcode()}) {
    EXPECT_EQ(nlohmann::json::parse(unknown)[rf::kStatus], rf::kStatusUnknown);
  }
}

}  // namespace
}  // namespace servertest
