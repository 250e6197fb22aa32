#pragma once
// The folders of one app install, all under one root folder:
//
//   root/data                 the persistent data folder, private to the app; every app file is
//                             under it
//   root/data/EngineData      the engine's own data inside it
//   root/cache                the engine's cache folder (downloaded asset bundles)
//   root/settings.json        the settings store's file, outside the data folder
#include <string>
#include <string_view>

namespace engine {

class DataFolder {
 public:
  static constexpr std::string_view kDataFolderName = "data";
  static constexpr std::string_view kEngineDataFolderName = "EngineData";
  static constexpr std::string_view kEngineCacheFolderName = "cache";
  static constexpr std::string_view kSettingsFileName = "settings.json";

  // Creates the root, the data folder, the engine's data folder and the engine's cache folder when
  // they are missing; throws IoError when that fails or `rootPath` is empty. Trailing "/" of
  // `rootPath` are dropped. Removes the temporary files that writes of an app killed before this
  // process started left behind (FileStore::removeStaleTempFiles).
  explicit DataFolder(std::string rootPath);

  const std::string& rootPath() const { return root_; }
  // Full path of the persistent data folder, without a trailing "/".
  const std::string& path() const { return path_; }
  std::string engineDataPath() const;
  std::string engineCachePath() const;
  std::string settingsPath() const;

 private:
  void removeLeftovers() const;

  std::string root_;
  std::string path_;
};

}  // namespace engine
