#include "app/ar/folder_watch.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace app {

namespace {

constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// After one of these the watch no longer tells about the folder at the path.
constexpr std::uint32_t kWatchLost =
    IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Bumped by the SIGIO handler each time any watch's queue received an event. A watch whose last
// look at it saw the same value has nothing queued (every event since was preceded by a bump).
std::atomic<std::uint64_t> eventSignals{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the handler needs a lock-free count");

struct sigaction previousSigio {};

void onSigio(int signal, siginfo_t* info, void* context) {
  eventSignals.fetch_add(1, std::memory_order_relaxed);
  // SIGIO may be someone else's too: pass it on as they asked for it.
  if (previousSigio.sa_flags & SA_SIGINFO) {
    if (previousSigio.sa_sigaction) previousSigio.sa_sigaction(signal, info, context);
  } else if (previousSigio.sa_handler != SIG_DFL && previousSigio.sa_handler != SIG_IGN &&
             previousSigio.sa_handler) {
    previousSigio.sa_handler(signal);
  }
}

// Installs the handler once for the process; false when that failed.
bool sigioHandlerInstalled() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = &onSigio;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGIO, &action, &previousSigio) == 0;
  }();
  return installed;
}

pid_t currentThread() {
  thread_local const auto id = static_cast<pid_t>(::syscall(SYS_gettid));
  return id;
}

// Asks the kernel to signal the calling thread whenever the watch's queue receives an event.
bool signalOnEvents(int fd) {
  if (!sigioHandlerInstalled()) return false;
  f_owner_ex owner{};
  owner.type = F_OWNER_TID;
  owner.pid = currentThread();
  if (::fcntl(fd, F_SETOWN_EX, &owner) < 0) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_ASYNC) == 0;
}

}  // namespace

FolderWatch::FolderWatch(std::string path) : path_(std::move(path)) {}

FolderWatch::~FolderWatch() {
  close();
}

void FolderWatch::open() {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  if (::inotify_add_watch(fd_, path_.c_str(), kEntryEvents) < 0) {
    close();
    return;
  }
  signalled_ = signalOnEvents(fd_);
  owner_ = currentThread();
  // Any event from here on bumps the count past this value; what came before the signal was
  // asked for is drained now (a watch lost in between is closed, and set up on the next ask).
  seenSignals_ = eventSignals.load(std::memory_order_acquire);
  readQueue();
}

void FolderWatch::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  signalled_ = false;
}

bool FolderWatch::changedSinceLastAsk() {
  if (fd_ < 0) {
    open();
    return true;
  }
  // The signal goes to the thread that set the watch up; another thread's ask reads.
  if (signalled_ && owner_ == currentThread()) {
    // Taken before the read: an event that comes after it bumps the count past this value.
    const std::uint64_t signals = eventSignals.load(std::memory_order_acquire);
    if (signals == seenSignals_) return false;
    seenSignals_ = signals;
  }
  return readQueue();
}

bool FolderWatch::readQueue() {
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
