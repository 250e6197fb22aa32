#pragma once
// The content record's format, defined once for the app, the server and the tools: the envelope,
// the keys of "data", the content kinds and the keys of a barcode's article record. Plain
// constants without dependencies, so that any program may include them.
#include <array>
#include <string_view>

namespace recordformat {

// Envelope: {"data": {...}, "status": "ok"}; the unknown barcode's record has no "data".
inline constexpr std::string_view kData = "data";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kStatusOk = "ok";
inline constexpr std::string_view kStatusUnknown = "unknown";

// Keys of "data", spelled as the server sends them (case-sensitive).
inline constexpr std::string_view kTargetId = "TargetId";
inline constexpr std::string_view kAwarenessType = "AwarenessType";
inline constexpr std::string_view kAssetAndroid = "AssetAndroid";
inline constexpr std::string_view kAssetJPG = "AssetJPG";
inline constexpr std::string_view kAssetVideo = "AssetVideo";

// Content kinds ("AwarenessType"); any other value means there is no content. An article's
// record has kind 0.
inline constexpr int kKindModel = 10;  // 3D model from an asset bundle, with its stand image
inline constexpr int kKindImage = 11;  // 2D image on the target
inline constexpr int kKindVideo = 12;  // video link opened in the system browser
inline constexpr int kKindArticle = 0;

// An article's tables and links: "Asset" + table key, "Url" + link key, in this order.
inline constexpr std::array<std::string_view, 6> kTableKeys = {"VN", "RS", "MA", "IN", "EM", "CI"};
inline constexpr std::array<std::string_view, 4> kLinkKeys = {"RS", "MA", "IN", "EM"};
inline constexpr std::array<std::string_view, 6> kTableAssetKeys = {
    "AssetVN", "AssetRS", "AssetMA", "AssetIN", "AssetEM", "AssetCI"};
inline constexpr std::array<std::string_view, 4> kLinkUrlKeys = {"UrlRS", "UrlMA", "UrlIN",
                                                                 "UrlEM"};

}  // namespace recordformat
