#include "engine/storage/data_folder.h"

#include "engine/core/failures.h"
#include "engine/storage/file_store.h"

namespace engine {

DataFolder::DataFolder(std::string rootPath) : root_(std::move(rootPath)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  if (root_.empty()) throw IoError("no root folder given for the app's data");
  path_ = (root_ == "/" ? "" : root_) + "/" + std::string(kDataFolderName);
  FileStore::createFolder(path_);
  FileStore::createFolder(engineDataPath());
  FileStore::createFolder(engineCachePath());
  removeLeftovers();
}

// Temporary files of writes that a killed app never finished, in every folder the app writes to:
// the root (the settings store), the data folder and the cache folder with their subfolders.
void DataFolder::removeLeftovers() const {
  const auto start = FileStore::processStart();
  FileStore::removeStaleTempFiles(root_, false, start);
  FileStore::removeStaleTempFiles(path_, true, start);
  FileStore::removeStaleTempFiles(engineCachePath(), true, start);
}

std::string DataFolder::engineDataPath() const {
  return path_ + "/" + std::string(kEngineDataFolderName);
}

std::string DataFolder::engineCachePath() const {
  return (root_ == "/" ? "" : root_) + "/" + std::string(kEngineCacheFolderName);
}

std::string DataFolder::settingsPath() const {
  return (root_ == "/" ? "" : root_) + "/" + std::string(kSettingsFileName);
}

}  // namespace engine
