#pragma once
// The folder whose files the server hands out under /files/. Every lookup is confined to it:
// encoded or raw dot segments, encoded slashes, backslashes, control bytes and symlinks that lead
// outside never resolve to a file.
#include <filesystem>
#include <string>
#include <string_view>

namespace fairserver {

class ContentFolder {
 public:
  // Creates the folder when it does not exist yet.
  explicit ContentFolder(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }

  enum class Result { Found, BadEncoding, Rejected, Missing };
  struct Lookup {
    Result result;
    std::filesystem::path file;  // the real path of a found regular file
  };

  // `encoded` is the request path after "/files/", still percent-encoded, without the query.
  Lookup resolve(std::string_view encoded) const;

  // A path as written in an import file: relative, '/'-separated, no empty, dot or hidden
  // segments, no backslash or control bytes, valid UTF-8. `why` gets the reason when false.
  static bool isSafeRelative(std::string_view path, std::string* why = nullptr);

  // Percent-encodes the bytes of a relative path for an address; '/' stays.
  static std::string encodeForUrl(std::string_view relative);

 private:
  std::filesystem::path root_;
  std::string rootPrefix_;  // root_ + "/"
};

}  // namespace fairserver
