/*
 * Keeps downloaded bundles in one static table that lookups, downloads and UnloadAll share. A
 * caller runs downloadAssetBundle to its end and then asks getAssetBundle with the same address
 * and version, because the routine itself returns no bundle. Failure shows in two ways: a failed
 * download leaves its error in the label and no entry, while data that forms no bundle leaves an
 * entry holding none.
 */
#include "app/content/ib_asset_bundle_manager.h"

#include "app/shared/download_percentage.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"

namespace app {

// The pointer leads into the vector, so it must not be kept across an add or a clear.
AssetBundleRef* AssetBundleRefTable::find(const std::string& key) {
  for (auto& [k, entry] : entries_)
    if (k == key) return &entry;
  return nullptr;
}

bool AssetBundleRefTable::add(const std::string& key, AssetBundleRef entry) {
  if (find(key)) return false;
  entries_.emplace_back(key, std::move(entry));
  return true;
}

std::vector<std::string> AssetBundleRefTable::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [k, entry] : entries_) out.push_back(k);
  return out;
}

std::string IBAssetBundleManager::keyOf(const std::string& url, std::int32_t version) {
  return url + std::to_string(version);
}

std::shared_ptr<engine::AssetBundle> IBAssetBundleManager::getAssetBundle(const std::string& url,
                                                                          std::int32_t version) {
  AssetBundleRef* entry = dictAssetBundleRefs.find(keyOf(url, version));
  return entry ? entry->assetBundle : nullptr;
}

engine::Routine IBAssetBundleManager::downloadAssetBundle(
    std::string url, std::int32_t version, engine::Ref<engine::Label> downloadProgress) {
  const std::string key = keyOf(url, version);
  // An entry without a bundle counts as present too, so the same key is not downloaded again until
  // UnloadAll has emptied the table.
  if (dictAssetBundleRefs.find(key)) {
    co_await engine::nextFrame();
    co_return;
  }
  // The class has no instance, so the runtime is reached through the label; an unset label fails
  // here, before any request is made.
  engine::Runtime& runtime = engine::Runtime::of(downloadProgress.require());
  engine::DownloadCache& downloads = runtime.downloadCache();
  while (!downloads.isReady()) co_await engine::nextFrame();

  // Held by this routine's frame: released when the routine ends, also when it is abandoned.
  std::shared_ptr<engine::BundleRequest> request = downloads.request(url, version);
  while (!request->isDone()) {
    // Settings written before or during the wait do not survive it, so values that must last have
    // to be stored after the download.
    runtime.settings().deleteAll();
    runtime.device().requestGarbageCollection();
    downloadProgress->setText(downloadPercentage(request->progress()));
    co_await engine::nextFrame();
  }
  if (request->error().empty()) {
    downloadProgress->setText("");
    // The entry is added only after this frame, so a caller must wait for the routine to end and
    // not for the label to empty.
    co_await engine::nextFrame();
    AssetBundleRef entry(url, version);
    entry.assetBundle = request->assetBundle();
    if (!entry.assetBundle)
      engine::Log::error("The data downloaded from " + url +
                         " does not form a bundle: " + request->bundleError());
    // add refuses when another routine stored the key first. This bundle is then surplus, but it
    // is unloaded only if it differs from the stored one; if both requests gave the same object,
    // unloading it would take it from the table's users.
    if (!dictAssetBundleRefs.add(key, entry) && entry.assetBundle &&
        entry.assetBundle != getAssetBundle(url, version)) {
      engine::Log::warning("A second download of " + key + " finished; the first one is kept");
      entry.assetBundle->unload(false);
    }
  } else {
    // No entry is added on this path, so a later call for the same key tries the download again.
    downloadProgress->setText(request->error());
    co_await engine::nextFrame();
  }
}

void IBAssetBundleManager::UnloadAll() {
  for (const std::string& key : dictAssetBundleRefs.keys()) {
    AssetBundleRef* entry = dictAssetBundleRefs.find(key);
    if (entry && entry->assetBundle) {
      // Others may still hold the shared pointer; it stays valid for them, but the bundle behind
      // it is unloaded.
      entry->assetBundle->unload(true);
      entry->assetBundle = nullptr;
    } else {
      engine::Log::debug("QWERTY");
    }
  }
  dictAssetBundleRefs.clear();
}

}  // namespace app
