/*
 * Serves asset bundles from a folder of hashed file names and downloads those it cannot load from
 * there. request() either finishes a BundleRequest at once from the stored file or hands it a web
 * request. From then on the request advances only when isDone(), progress() or a result getter is
 * called, since these first run settle(), which turns a finished download into a bundle and a
 * stored file.
 */
#include "engine/storage/download_cache.h"

#include <openssl/evp.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/net/web_client.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/file_store.h"

namespace engine {

namespace {

std::string sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // High half of each byte first, so 0x3f becomes "3f" and the 32-byte digest gives 64 digits.
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

}  // namespace

// --- BundleRequest ---

BundleRequest::BundleRequest(Key, std::string url, int version, std::string path)
    : url_(std::move(url)), version_(version), path_(std::move(path)) {}

BundleRequest::~BundleRequest() = default;

bool BundleRequest::isDone() const {
  settle();
  return done_;
}

double BundleRequest::progress() const {
  settle();
  // A failed download reports 1 too, because done_ is also set on errors.
  if (done_) return 1.0;
  return web_ ? web_->progress() : 0.0;
}

const std::string& BundleRequest::error() const {
  settle();
  return error_;
}

const std::shared_ptr<AssetBundle>& BundleRequest::assetBundle() const {
  settle();
  return bundle_;
}

const std::string& BundleRequest::bundleError() const {
  settle();
  return bundleError_;
}

void BundleRequest::settle() const {
  if (done_ || !web_ || !web_->isDone()) return;
  // Taking web_ out lets the result be handled only once, while the local keeps the web request
  // alive until its bytes are copied below.
  auto web = std::move(web_);
  web_.reset();
  if (!web->error().empty()) {
    error_ = web->error();
    done_ = true;
    Log::warning("Bundle " + quotedForMessage(url_) + " not downloaded: " + error_);
    return;
  }
  const auto body = web->bytes();
  finishWith(std::vector<std::uint8_t>(body.begin(), body.end()), true);
}

// Makes the bundle before writing the file, so bytes that form no bundle never reach the folder.
// `store` is false for bytes just read from it.
void BundleRequest::finishWith(std::vector<std::uint8_t> bytes, bool store) const {
  done_ = true;
  std::vector<std::uint8_t> copy;
  if (store) copy = bytes;  // the bundle takes the bytes; the file needs them too
  bundle_ = AssetBundle::loadFromMemory(std::move(bytes), &bundleError_);
  if (!bundle_) {
    Log::warning("Bundle " + quotedForMessage(url_) + " " + bundleError_);
    return;
  }
  if (!store) return;
  try {
    FileStore::writeAllBytes(path_, copy);
  } catch (const IoError& e) {
    // The bundle is in memory and usable; only the next start downloads it again.
    Log::warning(std::string("Bundle not stored on the device: ") + e.what());
  }
}

// --- DownloadCache ---

DownloadCache::DownloadCache(const DataFolder& dataFolder)
    : DownloadCache(dataFolder.engineCachePath() + "/" + std::string(kFolderName)) {}

DownloadCache::DownloadCache(std::string path) : path_(std::move(path)) {
  FileStore::createFolder(path_);
}

std::string DownloadCache::fileNameFor(std::string_view url, int version) {
  // The version and the address, separated by a byte no address holds, so that no two pairs
  // give the same text.
  std::string key = std::to_string(version);
  // Without it, version 1 with "2x" and version 12 with "x" would both give "12x".
  key += '\n';
  key += url;
  return sha256Hex(key).substr(0, 32) + std::string(kFileExtension);
}

bool DownloadCache::isStored(std::string_view url, int version) const {
  return FileStore::fileExists(path_ + "/" + fileNameFor(url, version));
}

std::shared_ptr<BundleRequest> DownloadCache::request(const std::string& url, int version) {
  const std::string path = path_ + "/" + fileNameFor(url, version);
  auto request = std::make_shared<BundleRequest>(BundleRequest::Key{}, url, version, path);
  if (FileStore::fileExists(path)) {
    std::vector<std::uint8_t> bytes;
    try {
      bytes = FileStore::readAllBytes(path);
    } catch (const IoError& e) {
      Log::warning(std::string("Stored bundle not read: ") + e.what());
    }
    // A failed read leaves `bytes` empty, so it takes the same path as an empty file: delete, then
    // download.
    if (!bytes.empty()) {
      request->fromDevice_ = true;
      request->finishWith(std::move(bytes), false);
      if (request->bundle_) return request;
    }
    // A stored file that no longer forms a bundle is dropped and fetched again.
    request->fromDevice_ = false;
    // finishWith() has set done_ and perhaps bundleError_; left set, done_ would make settle()
    // return early and the download would never be picked up.
    request->done_ = false;
    request->bundleError_.clear();
    FileStore::deleteFile(path);
  }
  if (!web_) {
    request->done_ = true;
    request->error_ = "no web client for downloads";
    return request;
  }
  request->web_ = web_->get(url, ErrorForm::FileFetch);
  return request;
}

void DownloadCache::clear() {
  FileStore::createFolder(path_);
  std::error_code error;
  // Paths are gathered first because removing entries during the walk leaves it unspecified what
  // the iterator still sees.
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
  // Reached only when every removal succeeded; a throw above leaves the count as it was, though
  // some entries may already be gone.
  ++clearCount_;
}

}  // namespace engine
