#pragma once
// The folder whose files the server hands out under /files/. Every lookup is confined to it:
// encoded or raw dot segments, encoded slashes, backslashes, control bytes and symlinks that lead
// outside never resolve to a file. Files are opened relative to a handle on the folder with the
// kernel refusing any step out of it (openat2 RESOLVE_BENEATH), so a symlink swapped between a
// check and the open cannot lead outside either.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace fairserver {

class ContentFolder {
 public:
  // Creates the folder when it does not exist yet.
  explicit ContentFolder(const std::filesystem::path& root);
  ~ContentFolder();
  ContentFolder(const ContentFolder&) = delete;
  ContentFolder& operator=(const ContentFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }

  enum class Result { Found, BadEncoding, Rejected, Missing };

  // A regular file of the folder, open for reading (when `result` is Found); the descriptor is
  // closed with the object.
  struct Opened {
    Result result = Result::Missing;
    int fd = -1;
    struct stat info {};  // of the open file
    std::string name;     // the file name as requested (last segment, decoded)

    Opened() = default;
    explicit Opened(Result r) : result(r) {}
    Opened(Opened&& other) noexcept;
    Opened& operator=(Opened&& other) noexcept;
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened();
  };

  // `encoded` is the request path after "/files/", still percent-encoded, without the query.
  Opened open(std::string_view encoded) const;
  Result resolve(std::string_view encoded) const { return open(encoded).result; }

  // A path as written in an import file: relative, '/'-separated, no empty, dot or hidden
  // segments, no backslash or control bytes, valid UTF-8. `why` gets the reason when false.
  static bool isSafeRelative(std::string_view path, std::string* why = nullptr);

  // Percent-encodes the bytes of a relative path for an address; '/' stays.
  static std::string encodeForUrl(std::string_view relative);

 private:
  // Opens `relative` (decoded, no dot segments) under the folder: the kernel resolves symlinks
  // as long as they stay beneath it. Symlinks it cannot follow that way (absolute ones, or ones
  // that step out and back in) are resolved with realpath, checked against the folder, and the
  // result opened again without following any symlink, so nothing can change in between.
  int openBeneath(const std::string& relative) const;
  int openResolved(const std::string& relative) const;

  std::filesystem::path root_;
  std::string rootPrefix_;  // root_ + "/"
  int rootFd_ = -1;
};

}  // namespace fairserver
