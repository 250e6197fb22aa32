#pragma once
// Where cache clearing puts what it deletes, so that no frame waits for the disk.
//
// Deleting a folder of a thousand cached pictures costs tens of milliseconds on a phone's (or a
// desktop's) file system, several frames' worth. Clearing therefore moves each folder into the
// trash folder ".cleared" of the data folder with one rename, which takes effect at once (the
// folder is gone under its name, as clearing requires), and the trash is emptied a little in
// every frame, within a time budget, deepest entries first. A rename never follows a link, and
// emptying removes links as links, so nothing outside the trash is touched. Trash left by an app
// that stopped mid-way is emptied the same way the next time.
#include <chrono>
#include <string>
#include <vector>

namespace app {

class CacheTrash {
 public:
  static constexpr const char* kFolderName = ".cleared";

  // The trash of the data folder at `dataPath`.
  explicit CacheTrash(std::string dataPath);

  // Moves the folder at `path` into the trash; false when it cannot be renamed there (another
  // file system, an error), and the caller deletes it in place.
  bool take(const std::string& path);
  // Picks up trash that an earlier run left (asks the file system).
  void resume();
  // Whether something taken is still to be deleted.
  bool pending() const { return !stack_.empty(); }
  // Deletes from the trash until `budget` has passed or nothing is pending. An entry that cannot
  // be deleted is logged and emptying stops until the next take or resume.
  void empty(std::chrono::microseconds budget);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> stack_;  // folders being emptied, the deepest last
  unsigned taken_ = 0;
};

}  // namespace app
