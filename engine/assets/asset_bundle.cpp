/*
 * Turns a zip archive held in memory into a bundle of named assets that are built on first
 * request. Names, sizes and ratios are checked from the archive's entry list before a bundle is
 * handed out, so a later load deals with the bytes of one entry. The load calls share one lookup
 * by name and one loader, which caches results in slots parallel to the name list. A static list
 * of weak references lets the sweep for unused assets reach live bundles without keeping them
 * alive. Unloading destroys the archive, so the unloaded flag is tested before an entry is read.
 */
#include "engine/assets/asset_bundle.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/assets/model_asset.h"
#include "engine/assets/zip_archive.h"
#include "engine/core/log.h"

namespace engine {

namespace {

// Entry names go into error texts and the log, so control bytes are written as \x and two hex
// digits: a newline becomes \x0a. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names
// readable.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below 0x20
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool endsWithGlb(std::string_view name) {
  if (name.size() < 4) return false;
  std::string end(name.substr(name.size() - 4));
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".glb";
}

// Why a name cannot name an entry of the bundle's own folder tree, or "" when it can.
std::string nameProblem(std::string_view name) {
  if (name.empty()) return "is empty";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return "holds a control character";
    if (c == '\\') return "holds a backslash";
  }
  if (name.front() == '/') return "is absolute";
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::string_view piece = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (piece == "..") return "leaves its folder";
    if (piece == ".") return "has a \".\" piece";
    // In "a//b" the empty piece is followed by a slash and refused; the empty rest after a final
    // slash is not.
    if (piece.empty() && slash != std::string_view::npos) return "has an empty piece";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return "";
}

// Every bundle made, for unloadUnusedAssets (main thread only, like the bundles).
std::vector<std::weak_ptr<AssetBundle>>& liveBundles() {
  static std::vector<std::weak_ptr<AssetBundle>> bundles;
  return bundles;
}

}  // namespace

Asset::~Asset() = default;

// Defined here because the header only forward-declares ZipArchive, and destroying zip_ needs the
// complete type.
AssetBundle::AssetBundle() = default;
AssetBundle::~AssetBundle() = default;

std::shared_ptr<AssetBundle> AssetBundle::loadFromMemory(std::span<const std::uint8_t> bytes,
                                                         std::string* error) {
  return loadFromMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error);
}

std::shared_ptr<AssetBundle> AssetBundle::loadFromMemory(std::vector<std::uint8_t>&& bytes,
                                                         std::string* error) {
  auto refuse = [&](const std::string& reason) -> std::shared_ptr<AssetBundle> {
    if (error) *error = reason;
    return nullptr;
  };
  std::string zipError;
  auto zip = ZipArchive::open(std::move(bytes), zipError);
  if (!zip) return refuse("does not form a bundle: " + zipError);

  // The constructor is private, so std::make_shared cannot call it.
  std::shared_ptr<AssetBundle> bundle(new AssetBundle());
  std::set<std::string_view> seen;
  std::uint64_t total = 0;
  for (const ZipEntry& entry : zip->entries()) {
    // A folder entry ("assets/") holds nothing: it is no asset.
    const bool folder = !entry.name.empty() && entry.name.back() == '/' && entry.size == 0;
    // The final slash is cut before the check, so "assets/" is judged as "assets" and a lone "/"
    // is refused as empty.
    const std::string checked = folder ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
    if (std::string problem = nameProblem(checked); !problem.empty())
      return refuse("entry name " + quoted(entry.name) + " " + problem);
    if (folder) continue;
    // Lookups stop at the first matching name, so a second entry of the same name could not be
    // reached.
    if (!seen.insert(entry.name).second)
      return refuse("entry name " + quoted(entry.name) + " appears twice");
    if (entry.size > kMaxEntryBytes)
      return refuse("entry " + quoted(entry.name) + " declares " + std::to_string(entry.size) +
                    " bytes, over the limit of " + std::to_string(kMaxEntryBytes));
    // With 150000 compressed bytes the limit is 15000000, so a declared 20000000 is refused.
    // Multiplying instead of dividing also copes with a compressed size of 0. Small entries are
    // exempt, since short repetitive text can pass 100:1.
    if (entry.size > kRatioFloorBytes && entry.size > kMaxRatio * entry.compressedSize)
      return refuse("entry " + quoted(entry.name) + " expands more than " +
                    std::to_string(kMaxRatio) + ":1 (" + std::to_string(entry.compressedSize) +
                    " → " + std::to_string(entry.size) + " bytes)");
    // The sum cannot overflow: each entry is at most 256 MiB here and the loop ends once the total
    // passes 1 GiB.
    total += entry.size;
    if (total > kMaxTotalBytes)
      return refuse("entries add up to more than " + std::to_string(kMaxTotalBytes) + " bytes");
  }
  for (const ZipEntry& entry : zip->entries())
    if (entry.name.empty() || entry.name.back() != '/' || entry.size != 0)
      bundle->names_.push_back(entry.name);
  bundle->zip_ = std::move(zip);
  bundle->loaded_.resize(bundle->names_.size());
  auto& live = liveBundles();
  std::erase_if(live, [](const auto& b) { return b.expired(); });
  live.push_back(bundle);
  return bundle;
}

// Answers from names_, which unload() keeps, so it can still be true when loading no longer works.
bool AssetBundle::contains(std::string_view name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

bool AssetBundle::fail(std::string reason) {
  lastError_ = std::move(reason);
  Log::warning("Asset not loaded: " + lastError_);
  return false;
}

std::shared_ptr<Asset> AssetBundle::loadAsset(const std::string& name) {
  return loadEntryNamed(name, false);
}

std::shared_ptr<TextAsset> AssetBundle::loadTextAsset(const std::string& name) {
  return std::dynamic_pointer_cast<TextAsset>(loadEntryNamed(name, true));
}

std::shared_ptr<ModelAsset> AssetBundle::loadModelAsset(const std::string& name) {
  auto asset = loadEntryNamed(name, false);
  auto model = std::dynamic_pointer_cast<ModelAsset>(asset);
  if (asset && !model) {
    fail(quoted(name) + " is not a model asset");
    return nullptr;
  }
  return model;
}

std::shared_ptr<Asset> AssetBundle::loadEntryNamed(const std::string& name, bool asText) {
  if (unloaded_) {
    fail(quoted(name) + ": the bundle has been unloaded");
    return nullptr;
  }
  const auto it = std::find(names_.begin(), names_.end(), name);
  if (it == names_.end()) {
    fail(quoted(name) + " is not in the bundle");
    return nullptr;
  }
  return loadEntry(static_cast<std::size_t>(it - names_.begin()), asText);
}

std::optional<ZipData> AssetBundle::readEntry(const std::string& name, std::string& error) const {
  // Entry indices of the archive include folder entries; names_ does not.
  const auto& entries = zip_->entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Matching by name avoids mixing up the two numberings: with entries "a/" and "a/x.txt", the
    // file is archive entry 1 but names_[0].
    if (entries[i].name != name) continue;
    auto data = zip_->data(i, kMaxEntryBytes, error);
    if (!data) error = quoted(name) + ": " + error;
    return data;
  }
  error = quoted(name) + " is not in the bundle";
  return std::nullopt;
}

std::shared_ptr<Asset> AssetBundle::loadEntry(std::size_t index, bool asText) {
  const std::string& name = names_[index];
  const bool model = endsWithGlb(name);
  // The slot of a ".glb" holds a model, so a request for its text skips the cache and reads the
  // bytes again.
  if (loaded_[index] && (!asText || !model)) {
    lastError_.clear();
    return loaded_[index];
  }
  std::string error;
  auto bytes = readEntry(name, error);
  if (!bytes) {
    fail(error);
    return nullptr;
  }
  if (!model || asText) {
    auto text = std::make_shared<TextAsset>(
        name, std::string(reinterpret_cast<const char*>(bytes->bytes.data()), bytes->bytes.size()));
    // Text made from a ".glb" stays out of the slot; otherwise loadAsset would later return it in
    // place of the model.
    if (!model) loaded_[index] = text;
    lastError_.clear();
    return text;
  }
  // External files of a model resolve inside the bundle only, from the model's folder.
  const std::string folder = name.substr(0, name.rfind('/') + 1);
  // For "assets/robot.glb" the folder is "assets/"; without a slash, npos + 1 wraps to 0 and it is
  // empty. Since nameProblem refuses "..", a model reaches its own folder and those below it, not
  // its siblings.
  BundleFileReader readFile =
      [this, folder](const std::string& uri,
                     std::string& readError) -> std::optional<std::vector<std::uint8_t>> {
    if (std::string problem = nameProblem(uri); !problem.empty()) {
      readError = "it refers to " + quoted(uri) + ", which " + problem;
      return std::nullopt;
    }
    auto file = readEntry(folder + uri, readError);
    if (!file) return std::nullopt;
    return std::vector<std::uint8_t>(file->bytes.begin(), file->bytes.end());
  };
  auto asset = ModelAsset::fromGlb(name, bytes->bytes, readFile, error);
  if (!asset) {
    fail(quoted(name) + ": " + error);
    return nullptr;
  }
  // Stored on success only, so a failed model is tried again at the next request.
  loaded_[index] = asset;
  lastError_.clear();
  return asset;
}

// Models are released explicitly because callers may still hold them, and dropping the bundle's
// references would not free their data. Slots keep their count, so they still match names_.
void AssetBundle::unload(bool unloadAllLoadedObjects) {
  if (unloadAllLoadedObjects)
    for (auto& asset : loaded_)
      if (auto model = std::dynamic_pointer_cast<ModelAsset>(asset)) model->release();
  loaded_.assign(loaded_.size(), nullptr);
  zip_.reset();
  unloaded_ = true;
}

std::size_t AssetBundle::memoryBytes() const {
  std::size_t bytes = zip_ ? zip_->byteSize() : 0;
  for (const auto& asset : loaded_) {
    if (auto model = std::dynamic_pointer_cast<ModelAsset>(asset))
      bytes += model->memoryBytes();
    else if (auto text = std::dynamic_pointer_cast<TextAsset>(asset))
      bytes += text->text().size();
  }
  return bytes;
}

std::size_t AssetBundle::unloadUnusedAssets() {
  auto& live = liveBundles();
  std::erase_if(live, [](const auto& b) { return b.expired(); });
  std::size_t released = 0;
  for (const auto& weak : live) {
    const auto bundle = weak.lock();
    for (auto& asset : bundle->loaded_) {
      // A count of 1 means the slot is the sole owner. It is read before the cast below, which
      // takes a second reference for a model.
      if (!asset || asset.use_count() != 1) continue;
      if (auto model = std::dynamic_pointer_cast<ModelAsset>(asset); model && model->inUse())
        continue;
      asset.reset();
      ++released;
    }
  }
  return released;
}

}  // namespace engine
