#pragma once
// One request as the handlers of the server see it, and the reply they give, independent of the
// HTTP library underneath. The request's views stay valid until its reply is sent; a handler
// that works on another thread gets a copy (HttpRequest::Owned).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/content_folder.h"

namespace fairserver {

struct HttpRequest {
  std::string_view method;
  std::string_view path;   // as sent, still percent-encoded, without the query
  std::string_view query;  // after '?', empty when none
  int version = 0x101;     // 0x100 for HTTP/1.0, 0x101 for HTTP/1.1
  bool secure = false;     // arrived on the HTTPS listener
  std::string client;      // peer address, for the log
  std::vector<std::pair<std::string_view, std::string_view>> headers;  // names in lower case
  std::string_view body;

  // The first value of a header (`lowerName` in lower case), null when absent.
  const std::string_view* header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers) {
      if (name == lowerName) return &value;
    }
    return nullptr;
  }
  // Every value of a header joined with `separator` (for Cookie lines).
  std::string joined(std::string_view lowerName, std::string_view separator) const {
    std::string all;
    for (const auto& [name, value] : headers) {
      if (name != lowerName) continue;
      if (!all.empty()) all += separator;
      all += value;
    }
    return all;
  }

  // A copy that owns its bytes, for work done away from the connection's thread.
  class Owned;
};

class HttpRequest::Owned {
 public:
  explicit Owned(const HttpRequest& from)
      : method_(from.method), path_(from.path), query_(from.query), body_(from.body) {
    request_.version = from.version;
    request_.secure = from.secure;
    request_.client = from.client;
    names_.reserve(from.headers.size());
    values_.reserve(from.headers.size());
    for (const auto& [name, value] : from.headers) {
      names_.emplace_back(name);
      values_.emplace_back(value);
    }
    request_.method = method_;
    request_.path = path_;
    request_.query = query_;
    request_.body = body_;
    for (std::size_t i = 0; i < names_.size(); ++i)
      request_.headers.emplace_back(names_[i], values_[i]);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  const HttpRequest& get() const { return request_; }

 private:
  std::string method_, path_, query_, body_;
  std::vector<std::string> names_, values_;
  HttpRequest request_;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // besides type and length
  std::string contentType;                                   // none when empty
  std::string body;
  // A file body: `length` bytes of `file` from `first` (null for a text body).
  std::shared_ptr<ContentFolder::Opened> file;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
  // A 304 carries the length of the full reply, and no body.
  bool lengthWithoutBody = false;
  std::uint64_t announcedLength = 0;
  // The connection closes after this reply (malformed requests).
  bool close = false;

  static HttpReply text(int status, std::string body) {
    HttpReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = std::move(body);
    return reply;
  }
  void header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

// "Not Found" for 404 and so on: the reason phrase of a status.
const char* reasonPhrase(int status);

}  // namespace fairserver
