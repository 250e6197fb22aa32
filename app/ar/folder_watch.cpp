#include "app/ar/folder_watch.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>

namespace app {

namespace {

constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// After one of these the watch no longer tells about the folder at the path.
constexpr std::uint32_t kWatchLost =
    IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

FolderWatch::FolderWatch(std::string path) : path_(std::move(path)) {}

FolderWatch::~FolderWatch() {
  close();
}

void FolderWatch::open() {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  if (::inotify_add_watch(fd_, path_.c_str(), kEntryEvents) < 0) close();
}

void FolderWatch::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FolderWatch::changedSinceLastAsk() {
  if (fd_ < 0) {
    open();
    return true;
  }
  bool changed = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return changed;
    if (got <= 0) {
      close();
      return true;
    }
    changed = true;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & kWatchLost) {
        close();
        return true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace app
