#pragma once
// The engine's on-device cache of downloaded asset bundles: one folder under the engine's cache
// folder. Clearing it removes everything in it and keeps the folder.
//
// A bundle is stored under a file name made from a SHA-256 hash of its address and version
// ("<32 hex digits>.bundle"), so no address can name a file outside the folder, and written
// atomically (a torn file never shows). request(url, version) gives a BundleRequest that a
// routine waits on like a web request:
// - stored: read from the device, done at once (no request); a stored file that no longer forms
//   a bundle is deleted and downloaded again;
// - otherwise downloaded through the attached WebClient (file-fetch error texts, "404 Not
//   Found"), and on success stored, then made into a bundle. Bytes that do not form a bundle give
//   a done request with no error and no bundle (a warning names the reason); they are not stored.
// Main thread only, like the web client it uses.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pending.h"

namespace engine {

class AssetBundle;
class DataFolder;
class WebClient;
class WebRequest;

// One bundle request of the download cache.
class BundleRequest : public Pending {
 public:
  ~BundleRequest() override;
  BundleRequest(const BundleRequest&) = delete;
  BundleRequest& operator=(const BundleRequest&) = delete;

  bool isDone() const override;
  // 0 … 1: the download's progress; 1 once done, also for a stored bundle.
  double progress() const;
  // "" while running and on success; the download's error text otherwise ("404 Not Found",
  // "Couldn't connect to server", or why the cache had no client).
  const std::string& error() const;
  // Once done without error: the bundle made from the bytes, or nullptr when they do not form
  // one (bundleError() says why).
  const std::shared_ptr<AssetBundle>& assetBundle() const;
  const std::string& bundleError() const;
  // The request was served from the device.
  bool fromDevice() const { return fromDevice_; }
  const std::string& url() const { return url_; }
  int version() const { return version_; }

 private:
  friend class DownloadCache;
  struct Key {};

 public:
  BundleRequest(Key, std::string url, int version, std::string path);

 private:
  // Finishes once the download is done (store, then make the bundle). Called by every reader.
  void settle() const;
  void finishWith(std::vector<std::uint8_t> bytes, bool store) const;

  std::string url_;
  int version_;
  std::string path_;
  bool fromDevice_ = false;
  mutable std::shared_ptr<WebRequest> web_;
  mutable bool done_ = false;
  mutable std::string error_;
  mutable std::string bundleError_;
  mutable std::shared_ptr<AssetBundle> bundle_;
};

class DownloadCache {
 public:
  static constexpr std::string_view kFolderName = "bundles";
  static constexpr std::string_view kFileExtension = ".bundle";

  // The cache in the engine's cache folder of `dataFolder`.
  explicit DownloadCache(const DataFolder& dataFolder);
  // The cache in the folder `path`, made when missing.
  explicit DownloadCache(std::string path);

  const std::string& path() const { return path_; }

  // Whether the cache can serve requests (its folder is in place). The engine sets it; a host or
  // test may hold it back with setReady(false).
  bool isReady() const { return ready_; }
  void setReady(bool ready) { ready_ = ready; }

  // The web client downloads go through (the runtime attaches its own).
  void setWebClient(WebClient* web) { web_ = web; }

  // The file name a bundle of (url, version) is stored under.
  static std::string fileNameFor(std::string_view url, int version);
  // Whether (url, version) is stored.
  bool isStored(std::string_view url, int version) const;

  // The bundle at `url` under `version`: from the device when stored, else downloaded and stored.
  std::shared_ptr<BundleRequest> request(const std::string& url, int version);

  // Removes everything the cache holds; throws IoError when something cannot be removed.
  void clear();
  // How many clears have completed since the cache was made.
  std::size_t clearCount() const { return clearCount_; }

 private:
  std::string path_;
  std::size_t clearCount_ = 0;
  bool ready_ = true;
  WebClient* web_ = nullptr;
};

}  // namespace engine
