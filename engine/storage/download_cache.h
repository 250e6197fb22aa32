#pragma once
// The engine's on-device cache of downloaded asset bundles: one folder under the engine's cache
// folder. Clearing it removes everything in it and keeps the folder.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

class DataFolder;

class DownloadCache {
 public:
  static constexpr std::string_view kFolderName = "bundles";

  // The cache in the engine's cache folder of `dataFolder`.
  explicit DownloadCache(const DataFolder& dataFolder);
  // The cache in the folder `path`, made when missing.
  explicit DownloadCache(std::string path);

  const std::string& path() const { return path_; }

  // Removes everything the cache holds; throws IoError when something cannot be removed.
  void clear();
  // How many clears have completed since the cache was made.
  std::size_t clearCount() const { return clearCount_; }

 private:
  std::string path_;
  std::size_t clearCount_ = 0;
};

}  // namespace engine
