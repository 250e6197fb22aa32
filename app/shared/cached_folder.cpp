/*
 * Maps folder names to paths through the layout and creates or deletes those folders, clearing the
 * engine's download cache along with a deletion. The first attempt and the retry both go through
 * deleteFolder_.
 */
#include "app/shared/cached_folder.h"

#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/storage/download_cache.h"
#include "engine/storage/file_store.h"

namespace app {

using engine::FileStore;

// An empty deleteFolder is replaced here, so deleteFolder_ can be called without a test.
CachedFolder::CachedFolder(StorageLayout layout, engine::DownloadCache& downloadCache,
                           DeleteFunction deleteFolder, std::string retryPrefix)
    : layout_(std::move(layout)),
      downloadCache_(downloadCache),
      deleteFolder_(deleteFolder ? std::move(deleteFolder)
                                 : DeleteFunction(FileStore::deleteFolder)),
      retryPrefix_(std::move(retryPrefix)) {}

void CachedFolder::deleteCachedFolder(std::string_view name) {
  std::string path = pathOf(name);
  try {
    if (FileStore::folderExists(path)) {
      deleteFolder_(path);
      downloadCache_.clear();
    }
  } catch (const engine::IoError& error) {
    engine::Log::warning("deleting " + engine::quotedForMessage(path) + " failed (" + error.what() +
                         "); retrying");
    // Cleared before the retry as well, because a retry that throws skips the last clear.
    downloadCache_.clear();
    // For the path "/data/Images" the default prefix gives "/private/data/Images".
    if (FileStore::folderExists(path)) deleteFolder_(retryPathOf(name));
    downloadCache_.clear();
  }
}

void CachedFolder::createCacheFolder(std::string_view name) {
  std::string path = pathOf(name);
  if (!FileStore::folderExists(path)) FileStore::createFolder(path);
}

}  // namespace app
