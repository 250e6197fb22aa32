#pragma once
// Whether anything directly inside a folder was created, deleted or renamed since the last ask,
// learnt from an inotify watch. The kernel queues a watch's events before the call that made the
// change returns, so a change made before an ask is reported by that ask. Changes further down
// (inside a subfolder) are not reported.
//
// An ask is meant to be cheap enough for every frame, so it makes no system call while nothing
// happened: the watch asks the kernel for SIGIO on the thread that set it up whenever an event is
// queued (signal-driven I/O), the process's SIGIO handler bumps a count, and an ask reads the
// queue only when the count moved. The signal reaches a thread that made the change itself before
// that call returns, so for the asking thread's own changes the rule above holds as it is; a
// change by another thread or process is seen once the signal has reached the thread (at once
// when it is in a system call, else within microseconds), so by the next frame's ask. The handler
// passes SIGIO on to a handler that was installed before it; system calls it interrupts restart.
// When the signal cannot be had, and for asks from another thread than the one that set the
// watch up, every ask reads the queue (one non-blocking read).
//
// When no watch can be held (inotify refused or out of instances, folder missing) or the watch
// is lost (events dropped, folder deleted, moved or unmounted) the answer is "maybe changed", and
// the watch is set up again on the next ask.
#include <cstdint>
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
  // Drains the queue; true when it held anything, or the watch was lost.
  bool readQueue();

  std::string path_;
  int fd_ = -1;
  bool signalled_ = false;         // the kernel signals this watch's events to owner_
  int owner_ = 0;                  // the thread that set the watch up
  std::uint64_t seenSignals_ = 0;  // the signal count at the last read
};

}  // namespace app
