#pragma once
// The content record: the JSON object the fair's server returns for a recognised logo or a scanned
// barcode. Its one read member is the object "data", which holds every content key; the record's
// top-level members are only counted. Values are read through engine::JsonValue with its rules
// (missing key -> MissingKey, null gives no value, integers cut toward zero, ...).
#include <cstddef>
#include <string_view>

#include "engine/json/json_value.h"

namespace app {

class ContentRecord {
 public:
  // The envelope member that holds every content key.
  static constexpr std::string_view kData = "data";

  // Keys of "data", spelled as the server sends them (case-sensitive).
  static constexpr std::string_view kTargetId = "TargetId";
  static constexpr std::string_view kAwarenessType = "AwarenessType";
  static constexpr std::string_view kAssetAndroid = "AssetAndroid";
  static constexpr std::string_view kAssetJPG = "AssetJPG";
  static constexpr std::string_view kAssetVideo = "AssetVideo";
  static constexpr std::string_view kAssetVN = "AssetVN";
  static constexpr std::string_view kAssetRS = "AssetRS";
  static constexpr std::string_view kAssetMA = "AssetMA";
  static constexpr std::string_view kAssetIN = "AssetIN";
  static constexpr std::string_view kAssetEM = "AssetEM";
  static constexpr std::string_view kAssetCI = "AssetCI";
  static constexpr std::string_view kUrlRS = "UrlRS";
  static constexpr std::string_view kUrlMA = "UrlMA";
  static constexpr std::string_view kUrlIN = "UrlIN";
  static constexpr std::string_view kUrlEM = "UrlEM";
  // Optional in "data" of a 2D record: the exhibitor's products, an array of objects with a
  // name and a picture address.
  static constexpr std::string_view kProducts = "Products";
  static constexpr std::string_view kProductName = "Name";
  static constexpr std::string_view kProductPicture = "Picture";

  // Content kinds ("AwarenessType"); any other value means there is no content.
  static constexpr int kKindModel = 10;  // 3D model from an asset bundle, with its stand image
  static constexpr int kKindImage = 11;  // 2D image on the target
  static constexpr int kKindVideo = 12;  // video link opened in the system browser

  // A reply containing this text anywhere was not meant for this app.
  static constexpr std::string_view kForeignMarker =
      "Error este archivo pertenece a otra aplicacion";
  // Shown when the kind is none of the three above.
  static constexpr std::string_view kNotRegistered = "Producto no registrado por el momento.";
  // Shown when a key the dispatch reads is missing.
  static constexpr std::string_view kNothingToShow =
      "No hay elementos que mostrar para este Target.";

  // True when `text` contains the foreign-application marker anywhere.
  static bool isForeign(std::string_view text);

  // A null record (what a reader holds before its first record).
  ContentRecord() = default;
  // Parses a record text; text that is not JSON is an engine::ParseError.
  explicit ContentRecord(std::string_view text);
  static ContentRecord parse(std::string_view text) { return ContentRecord(text); }

  // The whole parsed text.
  const engine::JsonValue& root() const { return root_; }
  // The "data" member: MissingKey when the record has none (NullReference / WrongType when the
  // record itself is null / not an object).
  engine::JsonValue data() const { return root_[kData]; }
  bool hasData() const { return root_.has(kData); }
  // Number of the record's top-level members (see engine::JsonValue::memberCount).
  std::size_t topLevelMemberCount() const { return root_.memberCount(); }

 private:
  engine::JsonValue root_;
};

}  // namespace app
