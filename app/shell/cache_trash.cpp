#include "app/shell/cache_trash.h"

#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/storage/file_store.h"

namespace app {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

CacheTrash::CacheTrash(std::string dataPath) : path_(std::move(dataPath) + "/" + kFolderName) {}

void CacheTrash::resume() {
  struct stat info {};
  if (stack_.empty() && ::lstat(path_.c_str(), &info) == 0) stack_.push_back(path_);
}

bool CacheTrash::take(const std::string& path) {
  if (::mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // A name of its own in the trash for every folder taken, also beside an earlier run's.
  std::string target;
  struct stat info {};
  do {
    target = path_ + "/" + std::to_string(++taken_);
  } while (::lstat(target.c_str(), &info) == 0);
  if (::rename(path.c_str(), target.c_str()) != 0) return false;
  if (stack_.empty()) stack_.push_back(path_);
  return true;
}

void CacheTrash::empty(std::chrono::microseconds budget) {
  const auto deadline = Clock::now() + budget;
  auto giveUp = [this](const std::string& what, const std::error_code& error) {
    engine::Log::warning("cache clearing: cannot delete " + engine::quotedForMessage(what) + ": " +
                         error.message());
    stack_.clear();
  };
  while (!stack_.empty()) {
    const std::string folder = stack_.back();
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
      // Gone already, or no folder (a link or a file in its place): removed itself.
      fs::remove(folder, error);
      stack_.pop_back();
      continue;
    }
    bool descended = false;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
      const fs::path entry = entries->path();
      if (entries->is_directory(error) && !entries->is_symlink(error)) {
        stack_.push_back(entry.string());
        descended = true;
        break;
      }
      // A file or a link (to anything): removed itself, never what it points to.
      if (!fs::remove(entry, error) && error) return giveUp(entry.string(), error);
      if (Clock::now() >= deadline) return;
    }
    if (error) return giveUp(folder, error);
    if (!descended) {
      if (!fs::remove(folder, error) && error) return giveUp(folder, error);
      stack_.pop_back();
    }
    if (Clock::now() >= deadline) return;
  }
}

}  // namespace app
