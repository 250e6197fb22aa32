#pragma once
// Asset bundles: a zip archive read from memory whose entry names are the asset names, listed in
// archive order. An entry ending in ".glb" (any case) is a model asset (a glTF binary, see
// model_asset.h); every other entry is a text asset (its bytes, normally UTF-8 text).
//
// Loading checks the whole archive before anything is read from it; data that fails is no bundle
// (loadFromMemory gives nullptr and the reason), never a crash and never a file written:
// - not a zip archive, or a truncated or damaged one ("does not form a bundle");
// - an entry name that leaves its folder: empty, absolute ("/…"), with a ".." or "." piece, a
//   backslash, a NUL or another control character;
// - an entry whose declared uncompressed size is over 256 MiB, or one over 1 MiB whose
//   compression ratio is over 100:1 (a zip bomb), or entries adding up to over 1 GiB.
// An asset is read when first loaded; an entry whose bytes do not match its declared size or
// checksum fails that load. A model asset that fails its checks (model_asset.h) fails its load.
// Failed loads return nullptr, log a warning and leave the reason in lastError().
//
// unload(true) releases every mesh, material texture and clip made from the bundle: models
// already made from it keep their objects but draw and hit nothing and play no clip.
// unload(false) keeps them. Either way the bundle loads no more assets afterwards.
//
// Single-threaded (the main thread), like the rest of the engine.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ModelAsset;
class TextAsset;
class ZipArchive;
struct ZipData;

// Anything a bundle holds.
class Asset {
 public:
  explicit Asset(std::string name) : name_(std::move(name)) {}
  virtual ~Asset();
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;
  // The entry name in the bundle, e.g. "assets/robot.prefab.glb".
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class TextAsset : public Asset {
 public:
  TextAsset(std::string name, std::string text) : Asset(std::move(name)), text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()};
  }

 private:
  std::string text_;
};

class AssetBundle {
 public:
  // Limits of the checks above.
  static constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{256} << 20;
  static constexpr std::uint64_t kMaxTotalBytes = std::uint64_t{1} << 30;
  static constexpr std::uint64_t kMaxRatio = 100;
  static constexpr std::uint64_t kRatioFloorBytes = std::uint64_t{1} << 20;

  // The bundle of the zip bytes (copied), or nullptr with the reason in `error` (when given),
  // e.g. "does not form a bundle: Not a zip archive" or "entry name \"../x\" leaves its folder".
  // Logs nothing: the caller says what the bytes were.
  static std::shared_ptr<AssetBundle> loadFromMemory(std::span<const std::uint8_t> bytes,
                                                     std::string* error = nullptr);
  static std::shared_ptr<AssetBundle> loadFromMemory(std::vector<std::uint8_t>&& bytes,
                                                     std::string* error = nullptr);

  ~AssetBundle();
  AssetBundle(const AssetBundle&) = delete;
  AssetBundle& operator=(const AssetBundle&) = delete;

  // Every asset name, in archive order.
  const std::vector<std::string>& getAllAssetNames() const { return names_; }
  bool contains(std::string_view name) const;

  // The asset named `name`: a ModelAsset for ".glb" entries, a TextAsset otherwise; loaded once
  // and kept (the same object is returned again). nullptr when absent, unloaded or failing.
  std::shared_ptr<Asset> loadAsset(const std::string& name);
  // The asset as a text asset (any entry's bytes, also a ".glb"), or nullptr.
  std::shared_ptr<TextAsset> loadTextAsset(const std::string& name);
  // The asset as a model asset, or nullptr (not a ".glb", absent, or failing its checks).
  std::shared_ptr<ModelAsset> loadModelAsset(const std::string& name);
  // Why the last load of this bundle failed ("" after a success).
  const std::string& lastError() const { return lastError_; }

  void unload(bool unloadAllLoadedObjects);
  bool unloaded() const { return unloaded_; }

  // Bytes the bundle holds: the archive plus every loaded asset's data.
  std::size_t memoryBytes() const;

  // Lets go of every loaded asset, in every bundle still alive, that nothing outside its bundle
  // uses: a text asset nobody holds, a model asset nobody holds whose meshes, materials and
  // textures no object draws or hits with. Such an asset is read again from its bundle when next
  // loaded. Returns how many were let go. (What a low-memory notice asks for.)
  static std::size_t unloadUnusedAssets();

 private:
  AssetBundle();
  bool fail(std::string reason);
  std::shared_ptr<Asset> loadEntryNamed(const std::string& name, bool asText);
  std::shared_ptr<Asset> loadEntry(std::size_t index, bool asText);
  std::optional<ZipData> readEntry(const std::string& name, std::string& error) const;

  std::unique_ptr<ZipArchive> zip_;
  std::vector<std::string> names_;
  std::vector<std::shared_ptr<Asset>> loaded_;  // by entry index; text-of-glb loads not kept
  std::string lastError_;
  bool unloaded_ = false;
};

}  // namespace engine
