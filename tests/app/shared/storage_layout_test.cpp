/*
 * Pins the names, paths and contents of what is kept in the data folder, because data already
 * stored under them must still be found. The layout turns a name into a path and writes, reads,
 * tests and deletes small text files there. The tests read or prepare some of these files through
 * FileStore as well, so the layout is checked against the disk and not only against itself.
 */
#include "app/shared/storage_layout.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/failures.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

namespace {

using app::StorageLayout;
using engine::FileStore;

class StorageLayoutTest : public testing::Test {
 protected:
  // Each member is built from the one above it, down to `data`, so their order matters.
  testsupport::TempFolder root;
  engine::DataFolder install{root.str()};
  StorageLayout layout{install};
  const std::string data = install.path();
};

// The names are shared with installed apps' data, misspellings included.
TEST_F(StorageLayoutTest, EveryNameMapsToItsPathInTheDataFolder) {
  const std::vector<std::pair<std::string_view, std::string>> paths = {
      {StorageLayout::kQrMarker, "/QR"},
      {StorageLayout::kBarcodeMarker, "/CB"},
      {StorageLayout::kWalkthroughMarker, "/WT"},
      {StorageLayout::kTrackingMarker, "/Tracking"},
      {StorageLayout::kTargetRecord, "/JsonData"},
      {StorageLayout::kBarcodeRecord, "/JsonDataBarCode"},
      {StorageLayout::kServerResponse, "/ServerResponse"},
      {StorageLayout::kServerMessage, "/ServerMessage"},
      {StorageLayout::kServerMessageProd, "/ServerMessageProd"},
      {StorageLayout::kServerMessageTable, "/ServerMessageTable"},
      {StorageLayout::kVideoError, "/VideoError"},
      {StorageLayout::kScreenshot, "/Stand_Virtual.jpg"},
      {StorageLayout::kImagesFolder, "/Images"},
      {StorageLayout::kProductPicturesFolder, "/Prodcuts"},
      {StorageLayout::kTablesFolder, "/Tables"},
      {StorageLayout::kVideosFolder, "/videos"},
      {StorageLayout::kProductsFolder, "/Products"},
  };
  for (const auto& [name, relative] : paths) EXPECT_EQ(layout.pathOf(name), data + relative);
  // These three are keys in the settings, not files, so they have no path to check.
  EXPECT_EQ(StorageLayout::kAwTypeKey, "AwType");
  EXPECT_EQ(StorageLayout::kLostModelKey, "LostModel");
  EXPECT_EQ(StorageLayout::kLoaderKey, "loader");
}

TEST_F(StorageLayoutTest, MarkersAreWrittenWithTheirContentAndTestedForExistence) {
  // The exact letters count: "OK" for the code modes, but "Ok" for the walkthrough and "On" for
  // tracking.
  const std::vector<std::pair<std::string_view, std::string>> markers = {
      {StorageLayout::kQrMarker, "OK"},
      {StorageLayout::kBarcodeMarker, "OK"},
      {StorageLayout::kWalkthroughMarker, "Ok"},
      {StorageLayout::kTrackingMarker, "On"},
  };
  for (const auto& [marker, content] : markers) {
    EXPECT_FALSE(layout.hasMarker(marker)) << "a fresh install has no " << marker;
    // Writing in place without truncating would leave "OK earlier, longer file", which the
    // comparison below would catch.
    FileStore::writeAllText(layout.pathOf(marker), "an earlier, longer file");
    layout.writeMarker(marker);
    EXPECT_EQ(FileStore::readAllText(layout.pathOf(marker)), content);
    EXPECT_TRUE(layout.hasMarker(marker));
    layout.deleteFile(marker);
    EXPECT_FALSE(layout.hasMarker(marker));
    // Deleting a file that is already gone is no error.
    layout.deleteFile(marker);
  }
  // A name without a marker content is refused before anything is written, so no file appears.
  EXPECT_THROW(layout.writeMarker(StorageLayout::kTargetRecord), std::invalid_argument);
  EXPECT_FALSE(layout.fileExists(StorageLayout::kTargetRecord));
  // Only a file counts as a marker.
  FileStore::createFolder(layout.pathOf(StorageLayout::kQrMarker));
  EXPECT_FALSE(layout.hasMarker(StorageLayout::kQrMarker));
}

TEST_F(StorageLayoutTest, RecordCopiesAndOutcomesAreReplacedWhole) {
  layout.writeRecordCopy(StorageLayout::kTargetRecord, R"({"data":{"tipo":"10","extra":"long"}})");
  // The second record is shorter than the first, so any leftover tail would show in the text read
  // back.
  layout.writeRecordCopy(StorageLayout::kTargetRecord, R"({"data":{}})");
  EXPECT_EQ(layout.readText(StorageLayout::kTargetRecord), R"({"data":{}})");

  // An empty outcome is stored as an empty file, which reads back as "". That differs from an
  // outcome never written, where reading throws, as below.
  for (std::string outcome : {"", "404 Not Found", "Ok"}) {
    layout.writeOutcome(StorageLayout::kServerMessage, outcome);
    EXPECT_EQ(layout.readText(StorageLayout::kServerMessage), outcome);
  }
  EXPECT_THROW(layout.readText(StorageLayout::kVideoError), engine::IoError);
}

}  // namespace
