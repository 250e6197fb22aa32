#pragma once
// Creating and deleting the cache folders of the data folder.
//
// Deleting a cached folder: when the folder exists it is deleted with all its contents and the
// engine's download cache is cleared. When an input/output error interrupts that, the download
// cache is cleared; if the folder still exists, the path "/private" + data folder path + "/" +
// folder name is deleted with all its contents (nothing happens when no such path exists); then the
// download cache is cleared again. Failures of other kinds pass through untouched, as does a
// failure of the retry itself.
#include <functional>
#include <string>
#include <string_view>

#include "app/shared/storage_layout.h"

namespace engine {
class DownloadCache;
}

namespace app {

class CachedFolder {
 public:
  // Deletes a folder with all its contents; FileStore::deleteFolder unless a test puts in another.
  using DeleteFunction = std::function<void(const std::string& path)>;
  static constexpr std::string_view kRetryPrefix = "/private";

  CachedFolder(StorageLayout layout, engine::DownloadCache& downloadCache,
               DeleteFunction deleteFolder = {},
               std::string retryPrefix = std::string(kRetryPrefix));

  // `name` as the layout writes it: "/Products", or a folder field's value such as "Images".
  void deleteCachedFolder(std::string_view name);
  // Creates the folder (with missing parents) when it does not exist; an existing one is left
  // alone.
  void createCacheFolder(std::string_view name);

  std::string pathOf(std::string_view name) const { return layout_.pathOf(name); }
  // The path the retry deletes for `name`.
  std::string retryPathOf(std::string_view name) const { return retryPrefix_ + pathOf(name); }

 private:
  StorageLayout layout_;
  engine::DownloadCache& downloadCache_;
  DeleteFunction deleteFolder_;
  std::string retryPrefix_;
};

}  // namespace app
