#pragma once
// Whether anything directly inside a folder was created, deleted or renamed since the last ask,
// learnt from an inotify watch with one non-blocking read. The kernel queues a watch's events
// before the call that made the change returns, so a change made before an ask is reported by
// that ask. Changes further down (inside a subfolder) are not reported.
//
// When no watch can be held (inotify refused or out of instances, folder missing) or the watch
// is lost (events dropped, folder deleted, moved or unmounted) the answer is "maybe changed", and
// the watch is set up again on the next ask.
#include <string>

namespace app {

class FolderWatch {
 public:
  explicit FolderWatch(std::string path);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  const std::string& path() const { return path_; }

  // False only when the watch was held since the previous ask and reported nothing. The first
  // ask, and the ask after the watch was lost, sets the watch up and answers true, so a caller
  // that looks at the folder whenever told true misses no change.
  bool changedSinceLastAsk();
  // Whether a watch is held now.
  bool watching() const { return fd_ >= 0; }

 private:
  void open();
  void close();

  std::string path_;
  int fd_ = -1;
};

}  // namespace app
