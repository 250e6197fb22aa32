#include "app/ar/folder_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::FileStore;

// An idle ask makes no system call; these check that it still misses nothing when the change
// comes from elsewhere than the asking thread.
TEST(FolderWatchAcrossThreads, ChangesByAnotherThreadAreReportedByTheNextAsk) {
  testsupport::TempFolder root;
  const std::string folder = root.str() + "/data";
  FileStore::createFolder(folder);
  app::FolderWatch watch(folder);
  ASSERT_TRUE(watch.changedSinceLastAsk());
  ASSERT_FALSE(watch.changedSinceLastAsk());

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string entry = folder + "/Images" + std::to_string(round);
    std::thread([&] { FileStore::createFolder(entry); }).join();
    EXPECT_TRUE(watch.changedSinceLastAsk());
    EXPECT_FALSE(watch.changedSinceLastAsk());
    std::thread([&] { FileStore::deleteFolder(entry); }).join();
    EXPECT_TRUE(watch.changedSinceLastAsk());
    EXPECT_FALSE(watch.changedSinceLastAsk());
  }
  // The watched folder itself goes, deleted by another thread: the watch is lost and says so.
  std::thread([&] { FileStore::deleteFolder(folder); }).join();
  EXPECT_TRUE(watch.changedSinceLastAsk());
  EXPECT_FALSE(watch.watching());
}

TEST(FolderWatchAcrossThreads, AWatchAskedFromAnotherThreadStillSeesEveryChange) {
  testsupport::TempFolder root;
  const std::string folder = root.str() + "/data";
  FileStore::createFolder(folder);
  app::FolderWatch watch(folder);
  ASSERT_TRUE(watch.changedSinceLastAsk());  // set up on this thread
  std::thread([&] {
    EXPECT_FALSE(watch.changedSinceLastAsk());
    FileStore::createFolder(folder + "/Images");
    EXPECT_TRUE(watch.changedSinceLastAsk());
    EXPECT_FALSE(watch.changedSinceLastAsk());
  }).join();
  // Back on the setting-up thread: the event was read over there, nothing is left.
  EXPECT_FALSE(watch.changedSinceLastAsk());
  FileStore::deleteFolder(folder + "/Images");
  EXPECT_TRUE(watch.changedSinceLastAsk());
}

}  // namespace
