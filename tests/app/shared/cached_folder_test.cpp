/*
 * Exercises the deletion of cached folders, and the clearing of the download cache that goes with
 * it, on real folders in a temporary place. The fixture hands CachedFolder a delete function that
 * notes each path with the number of clears done so far, so one list of calls shows the order of
 * deletes and clears as well as the paths tried. Chosen paths can be made to throw, which drives
 * the retry after an I/O error and the passing on of other failures. A bundle file in the download
 * cache shows whether a clear really emptied it. The last test uses the default delete function
 * and also covers creating folders.
 */
#include "app/shared/cached_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/failures.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/download_cache.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

namespace {

using app::CachedFolder;
using app::StorageLayout;
using engine::FileStore;

// Each test starts in a new temporary folder with the bundle already in the download cache, so
// bundleKept() is true until a clear.
class CachedFolderTest : public testing::Test {
 protected:
  void SetUp() override { putBundle(); }

  // A bundle in the download cache shows whether the cache was cleared.
  void putBundle() { FileStore::writeAllText(cache.path() + "/robot.bundle", "zip"); }
  bool bundleKept() const { return FileStore::fileExists(cache.path() + "/robot.bundle"); }

  // A folder with content under the data folder.
  std::string makeFolder(std::string_view name) {
    // The returned path is built by the same layout that CachedFolder uses, so tests can compare
    // it directly with the recorded calls.
    std::string path = layout.pathOf(name);
    FileStore::createFolder(path + "/inner");
    FileStore::writeAllText(path + "/inner/picture.png", "png");
    return path;
  }

  // Deletes for real, except that it fails with `failure` for the paths in `failing`; records the
  // calls with the number of clears done before each.
  CachedFolder::DeleteFunction recordingDelete(std::vector<std::string> failing,
                                               std::function<void()> failure) {
    // `failing` and `failure` are captured by value because the function outlives this call;
    // `this` gives it the fixture's call list and cache.
    return [this, failing, failure](const std::string& path) {
      // Recorded before anything can throw, so failed attempts appear in the list too.
      calls.push_back({path, cache.clearCount()});
      // A throw here skips the real delete, so the folder stays on disk. With an empty `failing`
      // list `failure` is never called and may itself be empty.
      for (const auto& f : failing)
        if (f == path) failure();
      FileStore::deleteFolder(path);
    };
  }

  struct Call {
    std::string path;
    std::size_t clearsBefore;
    // Lets the tests compare whole lists of calls in one expectation.
    bool operator==(const Call&) const = default;
  };

  // Declaration order is construction order: the cache and the layout both take `install`, which
  // needs `root`.
  testsupport::TempFolder root;
  engine::DataFolder install{root.str() + "/install"};
  engine::DownloadCache cache{install};
  StorageLayout layout{install};
  std::vector<Call> calls;
};

const auto kIoError = [] { throw engine::IoError("cannot delete folder: Input/output error"); };

TEST_F(CachedFolderTest, DeletesAnExistingFolderWithItsContentsThenClearsTheDownloadCache) {
  std::string images = makeFolder(StorageLayout::kImagesFolder);
  std::string products = makeFolder(StorageLayout::kProductsFolder);
  std::string pictures = makeFolder(StorageLayout::kProductPicturesFolder);
  CachedFolder folders(layout, cache, recordingDelete({}, {}));

  folders.deleteCachedFolder(StorageLayout::kImagesFolder);
  folders.deleteCachedFolder(StorageLayout::kProductsFolder);
  EXPECT_FALSE(FileStore::folderExists(images));
  EXPECT_FALSE(FileStore::folderExists(products));
  EXPECT_TRUE(FileStore::fileExists(pictures + "/inner/picture.png"));
  // The images are deleted with no clear before, the products with one: each delete has its own
  // clear after it, two in all.
  EXPECT_EQ(calls, (std::vector<Call>{{images, 0}, {products, 1}}));
  EXPECT_EQ(cache.clearCount(), 2u);
  EXPECT_FALSE(bundleKept());
}

TEST_F(CachedFolderTest, AMissingFolderIsSkippedAndTheCacheKept) {
  CachedFolder folders(layout, cache, recordingDelete({}, {}));
  folders.deleteCachedFolder(StorageLayout::kProductsFolder);
  // The delete function is not even called for a missing folder, and without a delete there is no
  // clear.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(cache.clearCount(), 0u);
  EXPECT_TRUE(bundleKept());
}

TEST_F(CachedFolderTest, AnIoErrorClearsTheCacheRetriesUnderPrivateAndClearsAgain) {
  std::string products = makeFolder(StorageLayout::kProductsFolder);
  // The retry path is "/private" + the data folder's path + the name; here "/private" is moved
  // into the test's folder so that the retry finds a real folder to delete.
  std::string prefix = root.str() + "/private";
  // With a root of "/tmp/a", `products` is "/tmp/a/install/Products" and `retry` is
  // "/tmp/a/private/tmp/a/install/Products".
  std::string retry = prefix + products;
  FileStore::createFolder(retry + "/inner");
  FileStore::writeAllText(retry + "/inner/picture.png", "png");
  CachedFolder folders(layout, cache, recordingDelete({products}, kIoError), prefix);
  EXPECT_EQ(folders.retryPathOf(StorageLayout::kProductsFolder), retry);

  folders.deleteCachedFolder(StorageLayout::kProductsFolder);
  // The first delete fails before any clear, the clear that follows makes the count 1 for the
  // retry, and the clear after the retry makes it 2.
  EXPECT_EQ(calls, (std::vector<Call>{{products, 0}, {retry, 1}}));
  EXPECT_EQ(cache.clearCount(), 2u);
  EXPECT_FALSE(FileStore::folderExists(retry));
  EXPECT_TRUE(FileStore::folderExists(products));  // only the failing delete was asked for it
}

TEST_F(CachedFolderTest, WhereNoRetryPathExistsTheRetryDeletesNothing) {
  std::string images = makeFolder(StorageLayout::kImagesFolder);
  CachedFolder folders(layout, cache, recordingDelete({images}, kIoError));
  folders.deleteCachedFolder(StorageLayout::kImagesFolder);
  // Without a prefix argument the retry goes under "/private". Deleting a path that does not exist
  // throws nothing, so the second clear still follows.
  EXPECT_EQ(calls, (std::vector<Call>{{images, 0}, {"/private" + images, 1}}));
  EXPECT_EQ(cache.clearCount(), 2u);
  EXPECT_TRUE(FileStore::fileExists(images + "/inner/picture.png"));
  EXPECT_FALSE(bundleKept());
}

TEST_F(CachedFolderTest, NoRetryWhenTheFailedDeleteRemovedTheFolderAnyway) {
  std::string images = makeFolder(StorageLayout::kImagesFolder);
  // Unlike recordingDelete(), this one removes the folder first and throws afterwards.
  CachedFolder folders(layout, cache, [&](const std::string& path) {
    calls.push_back({path, cache.clearCount()});
    FileStore::deleteFolder(path);
    kIoError();
  });
  folders.deleteCachedFolder(StorageLayout::kImagesFolder);
  // The error alone does not cause a retry: the folder must still be there. Both clears are done
  // all the same.
  EXPECT_EQ(calls, (std::vector<Call>{{images, 0}}));
  EXPECT_EQ(cache.clearCount(), 2u);
}

TEST_F(CachedFolderTest, FailuresOfOtherKindsAndOfTheRetryPassThrough) {
  std::string images = makeFolder(StorageLayout::kImagesFolder);
  {
    // Only an I/O error leads to a clear and a retry; this kind leaves at once, with the cache
    // untouched.
    CachedFolder folders(layout, cache, recordingDelete({images}, [] {
                           throw engine::NullReference("no folder object");
                         }));
    EXPECT_THROW(folders.deleteCachedFolder(StorageLayout::kImagesFolder), engine::NullReference);
    EXPECT_EQ(cache.clearCount(), 0u);
    EXPECT_TRUE(bundleKept());
  }
  {
    // Here the first delete and the retry both fail. The second error leaves before the second
    // clear, so the count stops at 1.
    CachedFolder folders(layout, cache, recordingDelete({images, "/private" + images}, kIoError));
    EXPECT_THROW(folders.deleteCachedFolder(StorageLayout::kImagesFolder), engine::IoError);
    EXPECT_EQ(cache.clearCount(), 1u);
  }
  EXPECT_TRUE(FileStore::folderExists(images));
}

TEST_F(CachedFolderTest, CreatingACacheFolderLeavesAnExistingOneAlone) {
  // Without a delete function CachedFolder deletes for real.
  CachedFolder folders(layout, cache);
  folders.createCacheFolder(StorageLayout::kImagesFolder);
  // Missing parents are created along with the last folder.
  folders.createCacheFolder("Tables/nested/deeper");
  EXPECT_TRUE(FileStore::folderExists(install.path() + "/Images"));
  EXPECT_TRUE(FileStore::folderExists(install.path() + "/Tables/nested/deeper"));

  FileStore::writeAllText(install.path() + "/Images/stand.jpg", "jpg");
  folders.createCacheFolder(StorageLayout::kImagesFolder);
  EXPECT_EQ(FileStore::readAllText(install.path() + "/Images/stand.jpg"), "jpg");

  // A file that already has the name is not replaced: creating the folder fails instead.
  FileStore::writeAllText(install.path() + "/videos", "a file has the name");
  EXPECT_THROW(folders.createCacheFolder(StorageLayout::kVideosFolder), engine::IoError);

  // The real delete of a real folder.
  folders.deleteCachedFolder(StorageLayout::kImagesFolder);
  EXPECT_FALSE(FileStore::folderExists(install.path() + "/Images"));
  // Creating folders clears nothing, so the one clear comes from the delete.
  EXPECT_EQ(cache.clearCount(), 1u);
}

}  // namespace
