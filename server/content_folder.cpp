/*
 * Turns a percent-encoded request path into an open descriptor for a regular file beneath one root
 * folder. The path is split at '/' first, then each segment is decoded and checked, and the joined
 * result is opened relative to the root descriptor taken in the constructor. One kernel call
 * normally does the whole walk; a realpath-based route takes over when that call refuses the path
 * or is unavailable. A process-wide flag remembers the latter, so later lookups skip the system
 * call. The descriptor then belongs to the returned object, which closes it.
 */
#include "server/content_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "server/hex_digit.h"
#include "server/utf8.h"

namespace fairserver {
namespace {

// Files are opened non-blocking so that a FIFO or device node placed in the folder cannot hold a
// worker (they are then refused as not regular); reads of regular files ignore the flag.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Set once the kernel (or a sandbox) turns openat2 down; the component-by-component way is used.
std::atomic<bool> gNoOpenat2{false};

// Once the flag is set, this reports ENOSYS without entering the kernel, and openResolved relies
// on that value to pick its component walk. EPERM sets the flag too, so a retry after it also sees
// ENOSYS.
int openat2Call(int dirFd, const char* path, std::uint64_t resolve) {
  if (gNoOpenat2.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  // Zeroing matters: the kernel rejects a nonzero mode when no file is being created.
  open_how how{};
  how.flags = static_cast<std::uint64_t>(kFileFlags);
  how.resolve = resolve;
  while (true) {
    long fd = ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EINTR) continue;
    if (errno == ENOSYS || errno == EPERM) gNoOpenat2.store(true, std::memory_order_relaxed);
    return -1;
  }
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Rules shared by request paths (after decoding) and import paths, for one segment.
bool segmentAllowed(std::string_view segment) {
  // The leading-dot test covers ".", ".." and hidden names at once.
  if (segment.empty() || segment.front() == '.') return false;
  // Unsigned, because a negative char from a UTF-8 byte such as 0xC3 would count as below 0x20.
  for (unsigned char c : segment) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return Utf8::valid(segment);
}

}  // namespace

ContentFolder::ContentFolder(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  char buffer[PATH_MAX];
  if (::realpath(root.c_str(), buffer) == nullptr) {
    throw std::runtime_error("content folder " + root.string() + " cannot be opened");
  }
  root_ = buffer;
  if (!std::filesystem::is_directory(root_, ec)) {
    throw std::runtime_error("content folder " + root.string() + " is not a folder");
  }
  rootPrefix_ = root_.string();
  // The trailing slash makes the prefix test in openResolved stop at a folder boundary:
  // "/srv/fair/" does not match "/srv/fair2/a". A root of "/" already ends in one.
  if (rootPrefix_.empty() || rootPrefix_.back() != '/') rootPrefix_ += '/';
  rootFd_ = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) {
    throw std::runtime_error("content folder " + root.string() + " cannot be opened");
  }
}

ContentFolder::~ContentFolder() {
  closeFd(rootFd_);
}

ContentFolder::Opened::Opened(Opened&& other) noexcept
    : result(other.result), fd(other.fd), info(other.info), name(std::move(other.name)) {
  // Leaves the source without a descriptor, so its destructor cannot close the one just handed
  // over.
  other.fd = -1;
}

ContentFolder::Opened& ContentFolder::Opened::operator=(Opened&& other) noexcept {
  if (this != &other) {
    closeFd(fd);
    result = other.result;
    fd = other.fd;
    info = other.info;
    name = std::move(other.name);
    other.fd = -1;
  }
  return *this;
}

ContentFolder::Opened::~Opened() {
  closeFd(fd);
}

int ContentFolder::openBeneath(const std::string& relative) const {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = openat2Call(rootFd_, relative.c_str(), RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0) return fd;
    switch (errno) {
      case EAGAIN:  // a rename raced the walk; the kernel asks to try again
        continue;
      case EXDEV:  // an absolute symlink, or one that leaves the folder (and maybe comes back)
      case ELOOP:
      case ENOSYS:
      case EPERM:
        return openResolved(relative);
      default:  // missing, not a folder, no permission, ...
        return -1;
    }
  }
  // Reached only after three EAGAIN results in a row, which bounds the retries.
  return openResolved(relative);
}

int ContentFolder::openResolved(const std::string& relative) const {
  char buffer[PATH_MAX];
  const std::string full = rootPrefix_ + relative;
  if (::realpath(full.c_str(), buffer) == nullptr) return -1;
  std::string_view real = buffer;
  if (real.compare(0, rootPrefix_.size(), rootPrefix_) != 0) return -1;  // leads outside
  const std::string inside(real.substr(rootPrefix_.size()));
  if (inside.empty()) return -1;
  // The real path holds no symlinks; opening it without following any makes sure it still does.
  int fd = openat2Call(rootFd_, inside.c_str(),
                       RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
  // Any failure other than ENOSYS is final; only a missing openat2 leads to the manual walk.
  if (fd >= 0 || errno != ENOSYS) return fd;
  // Without openat2: one component at a time, none of them a symlink.
  int dir = ::dup(rootFd_);
  std::size_t start = 0;
  while (dir >= 0) {
    std::size_t slash = inside.find('/', start);
    // With no slash left, npos - start is still at least the remaining length, so substr takes the
    // rest.
    const std::string segment = inside.substr(start, slash - start);
    if (slash == std::string::npos) {
      fd = ::openat(dir, segment.c_str(), kFileFlags | O_NOFOLLOW);
      closeFd(dir);
      return fd;
    }
    int next = ::openat(dir, segment.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    closeFd(dir);
    dir = next;
    start = slash + 1;
  }
  return -1;
}

ContentFolder::Opened ContentFolder::open(std::string_view encoded) const {
  if (encoded.empty()) return Opened(Result::Rejected);
  std::string relative;
  relative.reserve(encoded.size());
  std::string segment;
  std::size_t start = 0;
  while (true) {
    // Splitting comes before decoding, so an encoded slash cannot create a new segment: "a%2Fb"
    // decodes to the single segment "a/b", which segmentAllowed refuses.
    std::size_t end = encoded.find('/', start);
    if (end == std::string_view::npos) end = encoded.size();
    std::string_view raw = encoded.substr(start, end - start);
    segment.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '%') {
        // Both digits must lie inside this segment: "%4" has size 2, and 0 + 2 >= 2 rejects it.
        if (i + 2 >= raw.size()) return Opened(Result::BadEncoding);
        int hi = hexValue(raw[i + 1]);
        int lo = hexValue(raw[i + 2]);
        if (hi < 0 || lo < 0) return Opened(Result::BadEncoding);
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        segment += static_cast<char>(hi * 16 + lo);
        i += 2;
      } else {
        segment += raw[i];
      }
    }
    if (!segmentAllowed(segment)) return Opened(Result::Rejected);
    if (!relative.empty()) relative += '/';
    relative += segment;
    start = end + 1;
    // Tested after the segment is handled, so "a/" goes round once more with an empty segment and
    // is rejected.
    if (end == encoded.size()) break;
  }
  if (relative.size() >= PATH_MAX) return Opened(Result::Missing);

  Opened file(Result::Missing);
  file.fd = openBeneath(relative);
  // The checks run on the open descriptor, not the path, so they describe the very file that will
  // be read. On failure the local object closes it.
  if (file.fd < 0 || ::fstat(file.fd, &file.info) != 0 || !S_ISREG(file.info.st_mode)) {
    return Opened(Result::Missing);
  }
  file.result = Result::Found;
  file.name = std::move(segment);
  return file;
}

// Stops at the first broken rule; `why` is left untouched when the path passes.
bool ContentFolder::isSafeRelative(std::string_view path, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (path.empty()) return fail("is empty");
  if (path.size() > 1024) return fail("is longer than 1024 bytes");
  if (path.front() == '/') return fail("must be relative to the content folder");
  if (path.find('\\') != std::string_view::npos) return fail("must not hold a backslash");
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('/', start);
    std::string_view segment =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Catches "a//b" as well as a trailing slash.
    if (segment.empty()) return fail("must not hold an empty segment");
    if (segment.front() == '.') return fail("must not hold a segment that starts with '.'");
    if (Utf8::hasControl(segment)) return fail("must not hold control characters");
    if (!Utf8::valid(segment)) return fail("is not valid UTF-8");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::string ContentFolder::encodeForUrl(std::string_view relative) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(relative.size());
  for (unsigned char c : relative) {
    // Works byte by byte, so a multi-byte character becomes several escapes: the bytes C3 A9 turn
    // into "%C3%A9".
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace fairserver
