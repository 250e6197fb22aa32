/*
 * Checks the folders DataFolder sets up under a root and the roots it refuses. Constructing one
 * creates the data, EngineData and cache folders, while the settings file is only given a path.
 */
#include "engine/storage/data_folder.h"

#include <gtest/gtest.h>

#include "engine/core/failures.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::DataFolder;
using engine::FileStore;

TEST(DataFolderTest, LaysOutOneInstallUnderItsRoot) {
  testsupport::TempFolder root;
  // The trailing slashes are dropped, so the paths below hold no double separators. The install
  // folder does not exist yet and is created along the way.
  DataFolder install(root.str() + "/install//");
  const std::string base = root.str() + "/install";
  EXPECT_EQ(install.rootPath(), base);
  EXPECT_EQ(install.path(), base + "/data");
  EXPECT_EQ(install.engineDataPath(), base + "/data/EngineData");
  EXPECT_EQ(install.engineCachePath(), base + "/cache");
  EXPECT_EQ(install.settingsPath(), base + "/settings.json");
  EXPECT_TRUE(FileStore::folderExists(install.path()));
  EXPECT_TRUE(FileStore::folderExists(install.engineDataPath()));
  EXPECT_TRUE(FileStore::folderExists(install.engineCachePath()));
  EXPECT_FALSE(FileStore::fileExists(install.settingsPath()));

  // A second start over the same root keeps what is there.
  FileStore::writeAllText(install.path() + "/WT", "Ok");
  DataFolder again(base);
  EXPECT_EQ(FileStore::readAllText(again.path() + "/WT"), "Ok");
}

TEST(DataFolderTest, RefusesARootItCannotUse) {
  EXPECT_THROW(DataFolder(""), engine::IoError);
  testsupport::TempFolder root;
  FileStore::writeAllText(root.str() + "/file", "x");
  // The root exists but is a regular file, so no folder can be made beneath it.
  EXPECT_THROW(DataFolder(root.str() + "/file"), engine::IoError);
}

}  // namespace
