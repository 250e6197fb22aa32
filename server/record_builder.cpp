/*
 * Turns targets and articles into the one-line JSON replies of GET /record. Both builders fill a
 * "data" object first, move it into an outer record and add the status last. The JSON type keeps
 * insertion order, so the order of the assignments is the order of the members in the reply.
 * Stored file paths pass through fileAddress to become full addresses, and a value that is not set
 * leaves its key out.
 */
#include "server/record_builder.h"

#include <nlohmann/json.hpp>

#include "app/shared/content_record.h"
#include "server/content_folder.h"

namespace fairserver {

using nlohmann::ordered_json;

RecordBuilder::RecordBuilder(std::string publicBase)
    : filesBase_(std::move(publicBase) + "/files/") {}

std::string RecordBuilder::fileAddress(const std::string& relative) const {
  return filesBase_ + ContentFolder::encodeForUrl(relative);
}

std::string RecordBuilder::target(const Target& target,
                                  const std::vector<Product>& products) const {
  using Keys = app::ContentRecord;
  ordered_json data;
  data[Keys::kTargetId] = target.targetId;
  data[Keys::kAwarenessType] = target.kind;
  if (target.assetAndroid) data[Keys::kAssetAndroid] = fileAddress(*target.assetAndroid);
  if (target.assetJpg) data[Keys::kAssetJPG] = fileAddress(*target.assetJpg);
  if (target.assetVideo) data[Keys::kAssetVideo] = fileAddress(*target.assetVideo);
  // Products are listed for image targets only; for another kind the argument is ignored.
  if (target.kind == Keys::kKindImage) {
    ordered_json list = ordered_json::array();
    for (const Product& p : products) {
      if (!p.picture) continue;
      list.push_back(
          {{Keys::kProductName, p.name}, {Keys::kProductPicture, fileAddress(*p.picture)}});
    }
    // With no pictured product the key is left out rather than sent as an empty array.
    if (!list.empty()) data[Keys::kProducts] = std::move(list);
  }
  ordered_json record;
  record[app::ContentRecord::kData] = std::move(data);
  record["status"] = "ok";
  return record.dump();
}

std::string RecordBuilder::article(const Article& article) const {
  using Keys = app::ContentRecord;
  ordered_json data;
  data[Keys::kTargetId] = article.targetId;
  data[Keys::kAwarenessType] = 0;
  if (article.picture) data[Keys::kAssetJPG] = fileAddress(*article.picture);
  // The index pairs kTableKeys with article.tables, so both must keep the same order; the key "VN"
  // gives the member "AssetVN".
  for (std::size_t k = 0; k < kTableKeys.size(); ++k) {
    if (article.tables[k])
      data[std::string("Asset") + kTableKeys[k]] = fileAddress(*article.tables[k]);
  }
  // Links go out as stored, without the /files/ prefix.
  for (std::size_t k = 0; k < kLinkKeys.size(); ++k) {
    if (article.links[k]) data[std::string("Url") + kLinkKeys[k]] = *article.links[k];
  }
  ordered_json record;
  record[app::ContentRecord::kData] = std::move(data);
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
