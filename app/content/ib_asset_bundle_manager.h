#pragma once
// The bundle cache: every asset bundle the app has downloaded since it started, keyed by the
// bundle's address and version, for the life of the process (never written to storage). A
// missing bundle is downloaded through the engine's download cache as a timed routine that
// writes the progress into a label.
//
// Static, main thread only. The key is the address immediately followed by the version in
// decimal ("https://…/bodegas.bundle0"). Entries are added only by a completed, error-free
// download and removed only by UnloadAll.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/content/asset_bundle_ref.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/ui/label.h"

namespace app {

// The table of entries by key, in the order they were added.
class AssetBundleRefTable {
 public:
  AssetBundleRef* find(const std::string& key);
  // Adds the entry; an entry already under the key stays (a second download of the same key that
  // ran at the same time adds nothing) and false is returned.
  bool add(const std::string& key, AssetBundleRef entry);
  std::vector<std::string> keys() const;
  std::size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

 private:
  std::vector<std::pair<std::string, AssetBundleRef>> entries_;
};

class IBAssetBundleManager {
 public:
  IBAssetBundleManager() = delete;

  // Every entry, created empty when the class is first used and never replaced.
  static inline AssetBundleRefTable dictAssetBundleRefs;

  // The bundle held under (url, version); nullptr when there is no entry or it holds no bundle.
  static std::shared_ptr<engine::AssetBundle> getAssetBundle(const std::string& url,
                                                             std::int32_t version);
  // A timed routine for the caller to start and wait for; afterwards getAssetBundle with the
  // same address and version gives the bundle. While the download runs, every frame wipes the
  // settings store, asks for a full garbage collection and writes the download percentage into
  // `downloadProgress`; at the end the label is emptied (success) or holds the error text.
  static engine::Routine downloadAssetBundle(std::string url, std::int32_t version,
                                             engine::Ref<engine::Label> downloadProgress);
  // Unloads every held bundle with every object loaded from it, then empties the table.
  static void UnloadAll();

  // "url" + version in decimal.
  static std::string keyOf(const std::string& url, std::int32_t version);
};

}  // namespace app
