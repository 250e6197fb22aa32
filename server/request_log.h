#pragma once
// One line per request on stderr: client, method, path (escaped, without query), status, bytes,
// time. Never bodies, cookies or headers.
#include <httplib.h>

#include <cstddef>
#include <mutex>
#include <string_view>

namespace fairserver {

class RequestLog {
 public:
  explicit RequestLog(bool enabled) : enabled_(enabled) {}

  // Called when a request starts being handled (for the elapsed time).
  static void markStart();
  void write(const httplib::Request& req, const httplib::Response& res) const;
  // The same line for a request answered without the HTTP library.
  void write(std::string_view client, std::string_view method, std::string_view target, int status,
             std::size_t bytes) const;
  bool enabled() const { return enabled_; }

  // A line for events that are not requests (start, stop, errors).
  static void note(const std::string& line);

 private:
  bool enabled_;
};

}  // namespace fairserver
