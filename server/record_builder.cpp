#include "server/record_builder.h"

#include <nlohmann/json.hpp>

#include "server/content_folder.h"

namespace fairserver {

using nlohmann::ordered_json;

RecordBuilder::RecordBuilder(std::string publicBase)
    : filesBase_(std::move(publicBase) + "/files/") {}

std::string RecordBuilder::fileAddress(const std::string& relative) const {
  return filesBase_ + ContentFolder::encodeForUrl(relative);
}

std::string RecordBuilder::target(const Target& target) const {
  ordered_json data;
  data["TargetId"] = target.targetId;
  data["AwarenessType"] = target.kind;
  if (target.assetAndroid) data["AssetAndroid"] = fileAddress(*target.assetAndroid);
  if (target.assetJpg) data["AssetJPG"] = fileAddress(*target.assetJpg);
  if (target.assetVideo) data["AssetVideo"] = fileAddress(*target.assetVideo);
  ordered_json record;
  record["data"] = std::move(data);
  record["status"] = "ok";
  return record.dump();
}

std::string RecordBuilder::article(const Article& article) const {
  ordered_json data;
  data["TargetId"] = article.targetId;
  data["AwarenessType"] = 0;
  if (article.picture) data["AssetJPG"] = fileAddress(*article.picture);
  for (std::size_t k = 0; k < kTableKeys.size(); ++k) {
    if (article.tables[k])
      data[std::string("Asset") + kTableKeys[k]] = fileAddress(*article.tables[k]);
  }
  for (std::size_t k = 0; k < kLinkKeys.size(); ++k) {
    if (article.links[k]) data[std::string("Url") + kLinkKeys[k]] = *article.links[k];
  }
  ordered_json record;
  record["data"] = std::move(data);
  record["status"] = "ok";
  return record.dump();
}

std::string RecordBuilder::unknownTarget() {
  return R"({"data":{"TargetId":0,"AwarenessType":0},"status":"unknown"})";
}

std::string RecordBuilder::unknownBarcode() {
  return R"({"status":"unknown"})";
}

}  // namespace fairserver
