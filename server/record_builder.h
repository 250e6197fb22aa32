#pragma once
// The content records that GET /record answers, one line of JSON each:
//   target:
//   {"data":{"TargetId":101,"AwarenessType":11,"AssetJPG":"<base>/files/..."},"status":"ok"}
//   (a 2D target's "data" also lists the exhibitor's products with a picture:
//   "Products":[{"Name":"...","Picture":"<base>/files/..."}])
//   article:
//   {"data":{"TargetId":501,"AwarenessType":0,"AssetJPG":...,"AssetVN":...,"UrlRS":...},"status":"ok"}
//   unknown target or no post: {"data":{"TargetId":0,"AwarenessType":0},"status":"unknown"}
//   unknown barcode: {"status":"unknown"}  (no "data": the app's reader shows "not registered")
#include <string>
#include <vector>

#include "server/content.h"

namespace fairserver {

class RecordBuilder {
 public:
  // `publicBase` without a trailing slash, e.g. "http://127.0.0.1:8080".
  explicit RecordBuilder(std::string publicBase);

  // `products`: the exhibitor's; those with a picture go into "data"."Products" of a 2D record
  // as {"Name", "Picture"} (inside "data", so the record's top-level members stay the same).
  std::string target(const Target& target, const std::vector<Product>& products = {}) const;
  std::string article(const Article& article) const;
  static std::string unknownTarget();
  static std::string unknownBarcode();

  // <public base>/files/<percent-encoded path>
  std::string fileAddress(const std::string& relative) const;

 private:
  std::string filesBase_;
};

}  // namespace fairserver
