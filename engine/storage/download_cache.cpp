#include "engine/storage/download_cache.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/failures.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/file_store.h"

namespace engine {

DownloadCache::DownloadCache(const DataFolder& dataFolder)
    : DownloadCache(dataFolder.engineCachePath() + "/" + std::string(kFolderName)) {}

DownloadCache::DownloadCache(std::string path) : path_(std::move(path)) {
  FileStore::createFolder(path_);
}

void DownloadCache::clear() {
  FileStore::createFolder(path_);
  std::error_code error;
  std::vector<std::filesystem::path> entries;
  for (std::filesystem::directory_iterator entry(path_, error), end; !error && entry != end;
       entry.increment(error))
    entries.push_back(entry->path());
  if (error)
    throw IoError("cannot clear download cache " + quotedForMessage(path_) + ": " +
                  error.message());
  for (const auto& entry : entries) {
    std::filesystem::remove_all(entry, error);
    if (error)
      throw IoError("cannot clear download cache " + quotedForMessage(path_) + ": cannot remove " +
                    quotedForMessage(entry.string()) + ": " + error.message());
  }
  ++clearCount_;
}

}  // namespace engine
