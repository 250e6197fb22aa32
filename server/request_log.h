#pragma once
// One line per request on stderr: client, method, path (escaped, without query), status, bytes,
// time. Never bodies, cookies or headers.
#include <cstddef>
#include <mutex>
#include <string_view>

namespace fairserver {

class RequestLog {
 public:
  explicit RequestLog(bool enabled) : enabled_(enabled) {}

  // `ms`: from the complete request to the start of its reply.
  void write(std::string_view client, std::string_view method, std::string_view target, int status,
             std::size_t bytes, double ms) const;
  bool enabled() const { return enabled_; }

  // A line for events that are not requests (start, stop, errors).
  static void note(const std::string& line);

 private:
  bool enabled_;
};

}  // namespace fairserver
