#pragma once
// Every folder, file and settings key the app keeps between frames, screens and runs, and the
// helpers that write and test its files.
//
// Paths are the data folder's full path followed by a name: a name written with a leading "/"
// (such as "/QR") is appended as it stands, a folder name held in a field (such as "Images") is
// appended after a "/".
//
// Marker files are tested only for existence; record copies and outcome files hold the latest
// text. Each write replaces the whole file.
#include <string>
#include <string_view>

namespace engine {
class DataFolder;
}

namespace app {

class StorageLayout {
 public:
  // Marker files.
  static constexpr std::string_view kQrMarker = "/QR";              // code scanner in QR mode
  static constexpr std::string_view kBarcodeMarker = "/CB";         // code scanner in barcode mode
  static constexpr std::string_view kWalkthroughMarker = "/WT";     // walkthrough done or skipped
  static constexpr std::string_view kTrackingMarker = "/Tracking";  // stand clones stay shown
  // Their contents.
  static constexpr std::string_view kQrMarkerContent = "OK";
  static constexpr std::string_view kBarcodeMarkerContent = "OK";
  static constexpr std::string_view kWalkthroughMarkerContent = "Ok";
  static constexpr std::string_view kTrackingMarkerContent = "On";

  // Record and reply copies.
  static constexpr std::string_view kTargetRecord = "/JsonData";
  static constexpr std::string_view kBarcodeRecord = "/JsonDataBarCode";
  static constexpr std::string_view kServerResponse = "/ServerResponse";
  // Outcome files: kOutcomeOk after a successful download, else the download's error text.
  static constexpr std::string_view kServerMessage = "/ServerMessage";
  static constexpr std::string_view kServerMessageProd = "/ServerMessageProd";
  static constexpr std::string_view kServerMessageTable = "/ServerMessageTable";
  static constexpr std::string_view kVideoError = "/VideoError";  // written only on failure
  static constexpr std::string_view kOutcomeOk = "Ok";
  // The latest screenshot, written by the engine's screen capture.
  static constexpr std::string_view kScreenshot = "Stand_Virtual.jpg";

  // Cache folders: starting values of the components' folder fields.
  static constexpr std::string_view kImagesFolder = "Images";             // stand and 2D images
  static constexpr std::string_view kProductPicturesFolder = "Prodcuts";  // product pictures
  static constexpr std::string_view kTablesFolder = "Tables";  // article and table images
  static constexpr std::string_view kVideosFolder = "videos";  // downloaded videos
  // A folder that no code creates; the deletions name it. Not the product pictures' folder.
  static constexpr std::string_view kProductsFolder = "/Products";

  // Settings keys.
  static constexpr std::string_view kAwTypeKey = "AwType";        // integer: last content kind
  static constexpr std::string_view kLostModelKey = "LostModel";  // text: "true" removes a model
  static constexpr std::string_view kLoaderKey = "loader";        // integer: barcode waiting flag
  static constexpr std::string_view kLostModelTrue = "true";

  explicit StorageLayout(const engine::DataFolder& dataFolder);
  // `dataPath`: the data folder's full path without a trailing "/".
  explicit StorageLayout(std::string dataPath);

  const std::string& dataPath() const { return dataPath_; }

  // Full path of `name` (a file or folder name of the layout, or a folder field's value).
  std::string pathOf(std::string_view name) const;

  // The content a marker file is written with; throws std::invalid_argument for a name that is
  // not one of the four markers.
  static std::string_view markerContent(std::string_view marker);

  // Writes the marker with its content, replacing any earlier file.
  void writeMarker(std::string_view marker) const;
  bool hasMarker(std::string_view marker) const;

  // Replace the whole file with `text`.
  void writeRecordCopy(std::string_view file, std::string_view text) const;
  void writeOutcome(std::string_view file, std::string_view text) const;

  bool fileExists(std::string_view file) const;
  // Throws engine::IoError when the file cannot be read (for instance when it does not exist).
  std::string readText(std::string_view file) const;
  // Deletes the file; nothing happens when it does not exist.
  void deleteFile(std::string_view file) const;

 private:
  std::string dataPath_;
};

}  // namespace app
