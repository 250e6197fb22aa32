#include "app/shared/content_record.h"

#include <gtest/gtest.h>

#include "engine/core/failures.h"

namespace {

using app::ContentRecord;

TEST(ContentRecordTest, ReadsDataKeysThroughTheReadingRules) {
  const ContentRecord record(R"({"data":{"TargetId":42,"AwarenessType":10.9,
      "AssetAndroid":"http://127.0.0.1/robot.zip","AssetJPG":null}})");
  const engine::JsonValue data = record.data();
  EXPECT_EQ(data[ContentRecord::kTargetId].asInt(), 42);
  EXPECT_EQ(data[ContentRecord::kAwarenessType].asInt(), ContentRecord::kKindModel);
  EXPECT_EQ(data[ContentRecord::kAssetAndroid].text(), "http://127.0.0.1/robot.zip");
  EXPECT_TRUE(data[ContentRecord::kAssetJPG].isNull());
  EXPECT_THROW((void)data[ContentRecord::kAssetJPG].text(), engine::NullReference);
  EXPECT_THROW((void)data[ContentRecord::kAssetVideo], engine::MissingKey);
  EXPECT_EQ(record.topLevelMemberCount(), 1u);
}

TEST(ContentRecordTest, EdgeCasesOfTheEnvelope) {
  // "data" {} has no members; any key read from it is missing.
  const ContentRecord empty(R"({"data":{}})");
  EXPECT_EQ(empty.data().memberCount(), 0u);
  EXPECT_THROW((void)empty.data()[ContentRecord::kTargetId], engine::MissingKey);

  // A null "TargetId" is present and reads as null.
  const ContentRecord nullId(R"({"data":{"TargetId":null,"AwarenessType":11}})");
  EXPECT_TRUE(nullId.data().has(ContentRecord::kTargetId));
  EXPECT_TRUE(nullId.data()[ContentRecord::kTargetId].isNull());

  // A faulty record marks itself with the integer 0.
  EXPECT_TRUE(ContentRecord(R"({"data":{"TargetId":0}})").data()["TargetId"].equalsIntegerZero());

  // A second top-level member is counted, never read.
  const ContentRecord two(R"({"data":{"TargetId":1},"status":"ok"})");
  EXPECT_EQ(two.topLevelMemberCount(), 2u);

  // No "data" at all.
  const ContentRecord none(R"({"status":"ok"})");
  EXPECT_FALSE(none.hasData());
  EXPECT_THROW((void)none.data(), engine::MissingKey);

  // A null "data" gives no value: counting it is a null reference.
  EXPECT_THROW((void)ContentRecord(R"({"data":null})").data().memberCount(), engine::NullReference);

  // A record before any text was read is null.
  EXPECT_THROW((void)ContentRecord().data(), engine::NullReference);
}

TEST(ContentRecordTest, TextThatIsNotJsonIsAParseError) {
  EXPECT_THROW(ContentRecord("<html><body>500 Internal Server Error</body></html>"),
               engine::ParseError);
  EXPECT_THROW((void)ContentRecord::parse(""), engine::ParseError);
}

TEST(ContentRecordTest, ForeignMarkerAnywhereInTheText) {
  EXPECT_TRUE(ContentRecord::isForeign("Error este archivo pertenece a otra aplicacion"));
  EXPECT_TRUE(ContentRecord::isForeign(
      R"({"data":{"TargetId":3,"note":"Error este archivo pertenece a otra aplicacion!"}})"));
  EXPECT_FALSE(ContentRecord::isForeign("error este archivo pertenece a otra aplicacion"));
  EXPECT_FALSE(ContentRecord::isForeign("Error este archivo pertenece a otra aplicación"));
  EXPECT_FALSE(ContentRecord::isForeign(""));
}

}  // namespace
