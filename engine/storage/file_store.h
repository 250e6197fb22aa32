#pragma once
// Whole-file access over full path strings. Every failure throws engine::IoError whose text names
// the path and the operating system's reason.
//
// Writes never leave a torn file: the bytes go to a temporary file in the target's folder, are
// flushed to disk, and only then take the target's name. A crash at any moment leaves either the
// old content or the new. A temporary file left by a crash is named ".fstmp-" followed by random
// characters; it is never read as the target. The writer holds a lock on it while it has that
// name, and removeStaleTempFiles removes only unlocked ones (a killed writer's lock is gone).
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FileStore {
 public:
  // Names of temporary files start with this text.
  static constexpr std::string_view kTempPrefix = ".fstmp-";

  // True when `path` is a regular file (following symbolic links).
  static bool fileExists(const std::string& path);
  // True when `path` is a folder (following symbolic links).
  static bool folderExists(const std::string& path);

  static std::string readAllText(const std::string& path);
  static std::vector<std::uint8_t> readAllBytes(const std::string& path);

  // Replaces the whole file atomically, creating it when absent. The folder must exist.
  static void writeAllText(const std::string& path, std::string_view text);
  static void writeAllBytes(const std::string& path, std::span<const std::uint8_t> bytes);
  // As writeAllBytes, without waiting for the bytes to reach the disk: no reader ever sees a part
  // of the file and a killed program leaves the old content or the new, but after a power cut
  // the new file may be incomplete. For files that are soon replaced or deleted and are worth
  // nothing after a restart (a screen capture for its preview), where the wait for the disk
  // would stall the frame.
  static void replaceAllBytesUnflushed(const std::string& path,
                                       std::span<const std::uint8_t> bytes);

  // Creates the file with `bytes` when nothing has the name yet; an existing file is left alone.
  // Returns true when this call created the file. When several writers race for the same name,
  // exactly one of them returns true and the file holds exactly that writer's bytes.
  static bool createIfAbsent(const std::string& path, std::span<const std::uint8_t> bytes);
  static bool createIfAbsent(const std::string& path, std::string_view bytes);

  // Removes the temporary files that writers killed mid-write left in `folder` (and the folders
  // under it when `recursive`): only regular files named exactly as a writer names them, last
  // changed before `olderThan`, that no live writer holds locked. Symbolic links are neither
  // followed nor removed. A folder that cannot be read is passed over. Returns how many went.
  static int removeStaleTempFiles(const std::string& folder, bool recursive,
                                  std::chrono::system_clock::time_point olderThan);
  // When this process started: nothing it writes is older.
  static std::chrono::system_clock::time_point processStart();

  // Creates the folder and any missing parents; an existing folder is left alone.
  static void createFolder(const std::string& path);
  // Deletes the folder with everything in it; nothing happens when nothing has the name.
  static void deleteFolder(const std::string& path);
  // Deletes the file; nothing happens when nothing has the name.
  static void deleteFile(const std::string& path);

  // The path of the file `fileName` inside `folderPath`. Throws IoError for a name that does not
  // name a file of that folder: empty, ".", "..", or holding "/" or a NUL character. A name that
  // the file system refuses (too long, for instance) fails later, when it is written.
  static std::string cacheFilePath(const std::string& folderPath, const std::string& fileName);
};

// `text` in double quotes with quotes, backslashes and control characters escaped, for messages.
std::string quotedForMessage(std::string_view text);

}  // namespace engine
