#pragma once
// Answers GET and HEAD of /files/<path>: content type by extension, Content-Length, ETag and
// Last-Modified with 304 for If-None-Match / If-Modified-Since, one byte range (206 / 416), and
// "Not Found" for anything that is not a file inside the content folder. The reply names the open
// file and the byte span; the HTTP core streams it in pieces, never loading it whole.
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/content_folder.h"

namespace fairserver {

class FileResponder {
 public:
  explicit FileResponder(const ContentFolder& folder) : folder_(folder) {}

  // The request headers a file reply depends on (absent ones are null).
  struct Conditions {
    bool head = false;
    const std::string* ifNoneMatch = nullptr;
    const std::string* ifModifiedSince = nullptr;
    const std::string* range = nullptr;
    const std::string* ifRange = nullptr;
  };

  // What to answer: a status, headers, and either `text` or `length` bytes of `file` from
  // `first` as the body. Content-Type and Content-Length are not among `headers`.
  struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    std::string text;
    std::shared_ptr<ContentFolder::Opened> file;  // null for text replies
    std::uint64_t first = 0;
    std::uint64_t length = 0;
    std::uint64_t contentLength = 0;  // of the body, or of the whole file for a 304
  };

  // `encodedPath`: the request path after "/files/", still percent-encoded, without query.
  Reply prepare(const Conditions& conditions, std::string_view encodedPath) const;

  static std::string contentType(std::string_view fileName);
  static std::string httpDate(std::time_t t);
  static std::optional<std::time_t> parseHttpDate(std::string_view text);

 private:
  const ContentFolder& folder_;
};

}  // namespace fairserver
