/*
 * Turns the layout's names into full paths and hands the file work to FileStore. Every file method
 * goes through pathOf, so names with and without a leading slash both work. No file state is kept,
 * so each call looks at the disk again.
 */
#include "app/shared/storage_layout.h"

#include <stdexcept>

#include "engine/storage/data_folder.h"
#include "engine/storage/file_store.h"

namespace app {

using engine::FileStore;

StorageLayout::StorageLayout(const engine::DataFolder& dataFolder)
    : StorageLayout(dataFolder.path()) {}

StorageLayout::StorageLayout(std::string dataPath) : dataPath_(std::move(dataPath)) {}

std::string StorageLayout::pathOf(std::string_view name) const {
  // With the data path "/d", "/QR" gives "/d/QR" and "Images" gives "/d/Images". The empty test
  // must come first, since front() needs at least one character.
  if (!name.empty() && name.front() == '/') return dataPath_ + std::string(name);
  return dataPath_ + "/" + std::string(name);
}

std::string_view StorageLayout::markerContent(std::string_view marker) {
  if (marker == kQrMarker) return kQrMarkerContent;
  if (marker == kBarcodeMarker) return kBarcodeMarkerContent;
  if (marker == kWalkthroughMarker) return kWalkthroughMarkerContent;
  if (marker == kTrackingMarker) return kTrackingMarkerContent;
  throw std::invalid_argument("not a marker file: " + engine::quotedForMessage(marker));
}

void StorageLayout::writeMarker(std::string_view marker) const {
  // markerContent runs before the write, so an unknown marker throws and no file is touched.
  FileStore::writeAllText(pathOf(marker), markerContent(marker));
}

bool StorageLayout::hasMarker(std::string_view marker) const {
  return fileExists(marker);
}

void StorageLayout::writeRecordCopy(std::string_view file, std::string_view text) const {
  FileStore::writeAllText(pathOf(file), text);
}

void StorageLayout::writeOutcome(std::string_view file, std::string_view text) const {
  FileStore::writeAllText(pathOf(file), text);
}

bool StorageLayout::fileExists(std::string_view file) const {
  return FileStore::fileExists(pathOf(file));
}

std::string StorageLayout::readText(std::string_view file) const {
  return FileStore::readAllText(pathOf(file));
}

void StorageLayout::deleteFile(std::string_view file) const {
  FileStore::deleteFile(pathOf(file));
}

}  // namespace app
