#pragma once
// The fair's content as the organiser imports it: exhibitors with their recognisable targets and
// products, articles found by barcode, and the answers of the clickable buttons. Optional values
// that were not given stay empty and are left out of records and exports.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fairserver {

struct Target {
  std::string uniqueId;  // the recognition service's unique target id (what the app posts)
  std::string name;
  std::int64_t targetId = 0;  // "TargetId" of the record; > 0, unique over targets and articles
  std::int64_t kind = 0;      // "AwarenessType": 10 model, 11 image, 12 video, others unknown
  std::optional<std::string> logo;
  std::optional<std::string> assetJpg;
  std::optional<std::string> assetAndroid;
  std::optional<std::string> assetVideo;
  std::string exhibitorKey;  // filled by storage
  bool operator==(const Target&) const = default;
};

struct Product {
  std::string id;
  std::string name;
  std::optional<std::string> picture;
  bool operator==(const Product&) const = default;
};

struct Exhibitor {
  std::string key;
  std::string name;
  std::optional<std::string> stand;
  std::vector<Target> targets;
  std::vector<Product> products;
  bool operator==(const Exhibitor&) const = default;
};

// The six information tables of an article and the four with a more-information page.
inline constexpr std::array<const char*, 6> kTableKeys = {"VN", "RS", "MA", "IN", "EM", "CI"};
inline constexpr std::array<const char*, 4> kLinkKeys = {"RS", "MA", "IN", "EM"};

struct Article {
  std::string barcode;
  std::int64_t targetId = 0;
  std::optional<std::string> name;
  std::optional<std::string> picture;
  std::array<std::optional<std::string>, 6> tables;  // in the order of kTableKeys
  std::array<std::optional<std::string>, 4> links;   // in the order of kLinkKeys
  bool operator==(const Article&) const = default;
};

struct Button {
  std::string sprite;
  std::optional<std::string> answer;
  bool operator==(const Button&) const = default;
};

struct Content {
  std::vector<Exhibitor> exhibitors;
  std::vector<Article> articles;
  std::vector<Button> buttons;
  bool operator==(const Content&) const = default;
};

}  // namespace fairserver
