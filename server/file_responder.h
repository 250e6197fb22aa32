#pragma once
// Answers GET and HEAD of /files/<path>: content type by extension, Content-Length, ETag and
// Last-Modified with 304 for If-None-Match / If-Modified-Since, one byte range (206 / 416), and
// "Not Found" for anything that is not a file inside the content folder. Bodies are streamed
// from the file in chunks, never loaded whole.
#include <httplib.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace fairserver {

class ContentFolder;

class FileResponder {
 public:
  explicit FileResponder(const ContentFolder& folder) : folder_(folder) {}

  // `encodedPath`: the request path after "/files/", still percent-encoded, without query.
  void respond(const httplib::Request& req, httplib::Response& res,
               std::string_view encodedPath) const;

  static std::string contentType(std::string_view fileName);
  static std::string httpDate(std::time_t t);
  static std::optional<std::time_t> parseHttpDate(std::string_view text);

 private:
  const ContentFolder& folder_;
};

}  // namespace fairserver
