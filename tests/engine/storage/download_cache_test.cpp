/*
 * Checks that clearing a DownloadCache empties its own bundles folder at any depth, leaves the
 * rest of the engine cache alone and counts each call.
 */
#include "engine/storage/download_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/storage/data_folder.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::FileStore;

TEST(DownloadCacheTest, ClearingRemovesEverythingInsideAndKeepsTheFolder) {
  testsupport::TempFolder root;
  engine::DataFolder install(root.str());
  engine::DownloadCache cache(install);
  EXPECT_EQ(cache.path(), install.engineCachePath() + "/bundles");
  EXPECT_TRUE(FileStore::folderExists(cache.path()));
  EXPECT_EQ(cache.clearCount(), 0u);

  FileStore::createFolder(cache.path() + "/robot/3");
  FileStore::writeAllText(cache.path() + "/robot/3/bundle", "zip");
  FileStore::writeAllText(cache.path() + "/index", "robot 3");
  // A neighbour of the bundles folder, there to catch a clear that reaches one level too high.
  FileStore::writeAllText(install.engineCachePath() + "/other", "not the bundles");
  cache.clear();
  EXPECT_TRUE(FileStore::folderExists(cache.path()));
  EXPECT_TRUE(std::filesystem::is_empty(cache.path()));
  EXPECT_TRUE(FileStore::fileExists(install.engineCachePath() + "/other"));
  EXPECT_EQ(cache.clearCount(), 1u);

  // Clearing an empty cache, or one whose folder was deleted, works and counts too.
  cache.clear();
  FileStore::deleteFolder(cache.path());
  // The folder is gone, so clear has to create it again. The count reaches 3 because calls are
  // counted, not removed files.
  cache.clear();
  EXPECT_TRUE(FileStore::folderExists(cache.path()));
  EXPECT_EQ(cache.clearCount(), 3u);
}

}  // namespace
