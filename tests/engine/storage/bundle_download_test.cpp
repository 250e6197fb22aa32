/*
 * Tests how bundles are fetched over HTTP, checked, stored in the install and served from there on
 * later requests. The fixture joins a local server, a temporary install folder and a Runtime with
 * one loaded scene; a network request finishes while frames are run, so wait drives the runtime
 * until isDone. The server's request counts tell whether a bundle came over the network or from
 * the device.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/asset_bundle.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/download_cache.h"
#include "engine/storage/file_store.h"
#include "tests/support/frame_driver.h"
#include "tests/support/gltf_builder.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"

using namespace engine;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

// Made once: a zip's entries carry the time they were written, so two archives made a second
// apart differ.
const std::string& zipText() {
  // Initialised on the first call and shared by later ones, so the bytes served, stored and
  // expected can be compared for equality.
  static const std::string text = [] {
    const auto bytes = testsupport::zipArchive(
        {{"assets/robot.json", testsupport::bytesOf("{}")}, {"readme.txt", {}}});
    return std::string(bytes.begin(), bytes.end());
  }();
  return text;
}

class BundleDownloadTest : public testing::Test {
 protected:
  BundleDownloadTest() : runtime_(install_.str()) {
    runtime_.registerScene(0, "s", [](Scene&) {});
    runtime_.loadSceneNow(0);
    server_.route("/robot.bundle", testsupport::Reply{.body = zipText()});
  }
  std::shared_ptr<BundleRequest> fetch(const std::string& url, int version = 0) {
    return wait(runtime_.downloadCache().request(url, version));
  }
  std::shared_ptr<BundleRequest> wait(std::shared_ptr<BundleRequest> request) {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile in
    // this function. On a timeout the unfinished request is still returned.
    EXPECT_TRUE(testsupport::runUntilReal(runtime_, [&] { return request->isDone(); }));
    return request;
  }
  // Uses the cache's own naming function, so a test can read or damage the stored file directly.
  std::string storedPath(const std::string& url, int version = 0) {
    return runtime_.downloadCache().path() + "/" + DownloadCache::fileNameFor(url, version);
  }

  // Members are built in this order and destroyed in reverse: install_ must exist before runtime_
  // takes its path, and the runtime goes before the folder and the server it works with.
  testsupport::HttpFixture server_;
  testsupport::TempFolder install_;
  Runtime runtime_;
};

}  // namespace

TEST_F(BundleDownloadTest, ADownloadedBundleIsStoredAndThenServedFromTheDevice) {
  const std::string url = server_.url("/robot.bundle");
  auto first = runtime_.downloadCache().request(url, 0);
  // No frame has run since the request was made, so it is still open.
  EXPECT_FALSE(first->isDone());
  wait(first);
  EXPECT_EQ(first->error(), "");
  EXPECT_EQ(first->progress(), 1.0);
  ASSERT_TRUE(first->assetBundle());
  EXPECT_THAT(first->assetBundle()->getAllAssetNames(),
              ElementsAre("assets/robot.json", "readme.txt"));
  EXPECT_FALSE(first->fromDevice());
  EXPECT_TRUE(runtime_.downloadCache().isStored(url, 0));
  EXPECT_EQ(FileStore::readAllText(storedPath(url)), zipText());

  auto second = runtime_.downloadCache().request(url, 0);
  EXPECT_TRUE(second->isDone());  // at once: no request
  EXPECT_TRUE(second->fromDevice());
  ASSERT_TRUE(second->assetBundle());
  // The stored file is loaded into a bundle object of its own, not the one the first request still
  // holds.
  EXPECT_NE(second->assetBundle(), first->assetBundle());
  EXPECT_EQ(server_.requestsTo("/robot.bundle").size(), 1u);

  // Another version is another entry; clearing forgets both.
  fetch(url, 1);
  EXPECT_EQ(server_.requestsTo("/robot.bundle").size(), 2u);
  runtime_.downloadCache().clear();
  EXPECT_FALSE(runtime_.downloadCache().isStored(url, 0));
  EXPECT_FALSE(fetch(url)->fromDevice());
  EXPECT_EQ(server_.requestsTo("/robot.bundle").size(), 3u);
}

TEST_F(BundleDownloadTest, FailedDownloadsAndBytesThatFormNoBundleAreNotStored) {
  Log::instance().clear();
  auto missing = fetch(server_.url("/missing.bundle"));
  EXPECT_EQ(missing->error(), "404 Not Found");
  EXPECT_FALSE(missing->assetBundle());
  EXPECT_FALSE(runtime_.downloadCache().isStored(server_.url("/missing.bundle"), 0));

  server_.route("/page.bundle", testsupport::Reply{.body = "<html>not a zip</html>"});
  auto page = fetch(server_.url("/page.bundle"));
  EXPECT_EQ(page->error(), "");  // the download worked; the bytes just form no bundle
  EXPECT_FALSE(page->assetBundle());
  EXPECT_THAT(page->bundleError(), HasSubstr("does not form a bundle"));
  EXPECT_FALSE(runtime_.downloadCache().isStored(server_.url("/page.bundle"), 0));

  auto down = fetch("http://127.0.0.1:" + std::to_string(testsupport::HttpFixture::deadPort()) +
                    "/x.bundle");
  // "Couldn't connect to server" (or a reply from whatever took the freed port meanwhile).
  EXPECT_FALSE(down->error().empty());
  EXPECT_FALSE(down->assetBundle());
}

TEST_F(BundleDownloadTest, AStoredFileThatNoLongerFormsABundleIsFetchedAgain) {
  const std::string url = server_.url("/robot.bundle");
  fetch(url);
  // The entry still exists but its content is useless, so the request falls back to the server:
  // the count rises from 1 to 2 and the good bytes are stored again.
  FileStore::writeAllText(storedPath(url), "damaged");
  auto again = runtime_.downloadCache().request(url, 0);
  EXPECT_FALSE(again->isDone());
  wait(again);
  ASSERT_TRUE(again->assetBundle());
  EXPECT_EQ(server_.requestsTo("/robot.bundle").size(), 2u);
  EXPECT_EQ(FileStore::readAllText(storedPath(url)), zipText());
}

TEST_F(BundleDownloadTest, ProgressGrowsWhileTheBundleArrives) {
  // The body is longer than one 64-byte chunk and a chunk leaves every 5 ms, which gives the
  // frames time to see a partial download.
  server_.route("/slow.bundle", testsupport::Reply{.body = zipText(),
                                                   .trickleChunk = 64,
                                                   .trickleEvery = std::chrono::milliseconds(5)});
  auto request = runtime_.downloadCache().request(server_.url("/slow.bundle"), 0);
  bool between = false;
  ASSERT_TRUE(testsupport::runUntilReal(runtime_, [&] {
    const double p = request->progress();
    // Keeps a partial value once seen, since progress has moved on to 1 by the last check.
    between = between || (p > 0 && p < 1);
    return request->isDone();
  }));
  EXPECT_TRUE(between);
  EXPECT_TRUE(request->assetBundle());
}

TEST(DownloadCacheNames, FileNamesAreHashesOfAddressAndVersion) {
  const std::string name = DownloadCache::fileNameFor("http://x/../../etc/passwd", 0);
  // The name is 32 hex digits and a suffix, so the slashes and dots of an address cannot lead out
  // of the cache folder.
  EXPECT_THAT(name, MatchesRegex("[0-9a-f]{32}\\.bundle"));
  EXPECT_NE(name, DownloadCache::fileNameFor("http://x/../../etc/passwd", 1));
  EXPECT_NE(DownloadCache::fileNameFor("http://x/a1", 0),
            DownloadCache::fileNameFor("http://x/a", 10));
  EXPECT_EQ(name, DownloadCache::fileNameFor("http://x/../../etc/passwd", 0));

  testsupport::TempFolder folder;
  DownloadCache alone(folder.str() + "/bundles");  // no web client attached
  auto request = alone.request("http://127.0.0.1/x.bundle", 0);
  // Without a client the request comes back finished and with an error, so a caller waiting on
  // isDone does not wait forever.
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "no web client for downloads");
}
