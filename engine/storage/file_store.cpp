#include "engine/storage/file_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <system_error>

#include "engine/core/failures.h"

namespace engine {

std::string quotedForMessage(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

namespace {

[[noreturn]] void fail(std::string_view action, const std::string& path, int error) {
  throw IoError("cannot " + std::string(action) + " " + quotedForMessage(path) + ": " +
                std::generic_category().message(error));
}

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Closes the descriptor it holds when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  // Closes now and returns 0, or the error of close().
  int close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

constexpr std::size_t kSuffixLength = 12;
constexpr std::string_view kSuffixChars = "abcdefghijklmnopqrstuvwxyz0123456789";

// Taken when the program loads: temporary files changed before it cannot be this process's.
const std::chrono::system_clock::time_point kProcessStart = std::chrono::system_clock::now();

std::string randomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator(std::random_device{}() ^
                                         (static_cast<std::uint64_t>(::getpid()) << 32));
  std::string suffix(kSuffixLength, ' ');
  std::uniform_int_distribution<int> pick(0, sizeof(kChars) - 2);
  for (char& c : suffix) c = kChars[pick(generator)];
  return suffix;
}

// A fully written, flushed and closed temporary file in the folder of `target`. Its name has a
// fixed length, so a target name the file system refuses fails at publishing, not here. The
// temporary file is removed on destruction unless it was published.
class TempFile {
 public:
  // `flushed`: the bytes reach the disk before the file can take the target's name.
  TempFile(const std::string& target, const void* data, std::size_t size, bool flushed = true)
      : target_(target), file_(-1) {
    std::string folder = folderOf(target);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      path_ = folder + "/" + std::string(FileStore::kTempPrefix) + randomSuffix();
      fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) fail("write", target, errno);
    }
    if (fd < 0) fail("write", target, EEXIST);
    created_ = true;
    file_ = Descriptor(fd);
    try {
      // Held until the file has its final name or is gone: the clean-up of leftovers of killed
      // writers leaves a locked temporary file alone. The kernel drops the lock of a killed
      // process.
      while (::flock(file_.get(), LOCK_EX) != 0)
        if (errno != EINTR) fail("write", target, errno);
      const char* next = static_cast<const char*>(data);
      std::size_t left = size;
      while (left > 0) {
        ssize_t written = ::write(file_.get(), next, left);
        if (written < 0) {
          if (errno == EINTR) continue;
          fail("write", target, errno);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
      }
      if (flushed && ::fsync(file_.get()) != 0) fail("write", target, errno);
    } catch (...) {
      // The destructor does not run for an object whose constructor throws.
      ::unlink(path_.c_str());
      throw;
    }
  }

  ~TempFile() {
    if (created_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Gives the file the target's name, replacing what had it.
  void replaceTarget() {
    if (::rename(path_.c_str(), target_.c_str()) != 0) fail("write", target_, errno);
    created_ = false;
    if (int error = file_.close()) fail("write", target_, error);
  }

  // Gives the file the target's name unless something has it already; false in that case.
  bool createTarget() {
    if (::link(path_.c_str(), target_.c_str()) == 0) return true;  // the temporary name goes later
    int error = errno;
    if (error == EEXIST) return false;
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) fail("write", target_, error);
    // File systems without hard links: an exclusive rename does the same.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
      created_ = false;
      return true;
    }
    error = errno;
    if (error == EEXIST) return false;
    fail("write", target_, error);
  }

 private:
  std::string target_;
  std::string path_;
  Descriptor file_;
  bool created_ = false;
};

// ".fstmp-" and exactly the random characters a writer gives.
bool isTempFileName(std::string_view name) {
  if (!name.starts_with(FileStore::kTempPrefix)) return false;
  name.remove_prefix(FileStore::kTempPrefix.size());
  return name.size() == kSuffixLength &&
         name.find_first_not_of(kSuffixChars) == std::string_view::npos;
}

std::chrono::system_clock::time_point modifiedAt(const struct stat& info) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Removes the leftover `name` in the open folder `folder` when no writer holds it. The file is
// opened without following links, locked without waiting, and must still be the file that was
// looked at.
bool removeIfUnheld(int folder, const char* name, const struct stat& seen) {
  Descriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return false;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;  // a live writer has it
  struct stat now {};
  if (::fstat(file.get(), &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino)
    return false;
  return ::unlinkat(folder, name, 0) == 0;
}

constexpr int kMaxFolderDepth = 32;

// Walks the open folder `folder` (taking it over) through descriptors, so no symbolic link on the
// way is followed.
int removeStaleIn(int folder, bool recursive, std::chrono::system_clock::time_point olderThan,
                  int depth) {
  DIR* listing = ::fdopendir(folder);
  if (!listing) {
    ::close(folder);
    return 0;
  }
  int removed = 0;
  while (dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (!recursive || depth >= kMaxFolderDepth) continue;
      int sub = ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) removed += removeStaleIn(sub, recursive, olderThan, depth + 1);
    } else if (S_ISREG(info.st_mode) && isTempFileName(name) && modifiedAt(info) < olderThan) {
      if (removeIfUnheld(folder, entry->d_name, info)) ++removed;
    }
  }
  ::closedir(listing);
  return removed;
}

template <typename Container>
Container readAll(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("read", path, errno);
  Descriptor file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) fail("read", path, errno);
  if (S_ISDIR(info.st_mode)) fail("read", path, EISDIR);
  Container content;
  if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail("read", path, errno);
    }
    if (got == 0) break;
    content.insert(content.end(), buffer, buffer + got);
  }
  return content;
}

}  // namespace

bool FileStore::fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileStore::folderExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FileStore::readAllText(const std::string& path) {
  return readAll<std::string>(path);
}

std::vector<std::uint8_t> FileStore::readAllBytes(const std::string& path) {
  return readAll<std::vector<std::uint8_t>>(path);
}

void FileStore::writeAllText(const std::string& path, std::string_view text) {
  TempFile temp(path, text.data(), text.size());
  temp.replaceTarget();
}

void FileStore::writeAllBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  TempFile temp(path, bytes.data(), bytes.size());
  temp.replaceTarget();
}

void FileStore::replaceAllBytesUnflushed(const std::string& path,
                                         std::span<const std::uint8_t> bytes) {
  TempFile temp(path, bytes.data(), bytes.size(), false);
  temp.replaceTarget();
}

bool FileStore::createIfAbsent(const std::string& path, std::string_view bytes) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0)
    return false;  // spares writing bytes that would be dropped
  TempFile temp(path, bytes.data(), bytes.size());
  return temp.createTarget();
}

bool FileStore::createIfAbsent(const std::string& path, std::span<const std::uint8_t> bytes) {
  return createIfAbsent(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void FileStore::createFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) fail("create folder", path, error.value());
  if (!folderExists(path)) fail("create folder", path, ENOTDIR);
}

void FileStore::deleteFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    fail("delete folder", path, errno);
  }
  // A symbolic link to a folder is removed itself; what it points to stays.
  if (!S_ISDIR(info.st_mode) && !(S_ISLNK(info.st_mode) && folderExists(path)))
    fail("delete folder", path, ENOTDIR);
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) fail("delete folder", path, error.value());
}

void FileStore::deleteFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail("delete file", path, errno);
}

std::chrono::system_clock::time_point FileStore::processStart() {
  return kProcessStart;
}

int FileStore::removeStaleTempFiles(const std::string& folderPath, bool recursive,
                                    std::chrono::system_clock::time_point olderThan) {
  int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  return removeStaleIn(folder, recursive, olderThan, 0);
}

std::string FileStore::cacheFilePath(const std::string& folderPath, const std::string& fileName) {
  const char* reason = nullptr;
  if (fileName.empty())
    reason = "it is empty";
  else if (fileName == ".")
    reason = "it names the folder itself";
  else if (fileName == ".." || fileName.find('/') != std::string::npos)
    reason = "it would leave the folder";
  else if (fileName.find('\0') != std::string::npos)
    reason = "it holds a NUL character";
  if (reason)
    throw IoError("invalid cache file name " + quotedForMessage(fileName) + ": " + reason);
  if (folderPath.empty())
    throw IoError("no folder given for cache file " + quotedForMessage(fileName));
  if (folderPath.back() == '/') return folderPath + fileName;
  return folderPath + "/" + fileName;
}

}  // namespace engine
