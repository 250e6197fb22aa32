#pragma once
// One line per request on stderr: client, method, path (escaped, without query), status, bytes,
// time. Never bodies, cookies or headers.
#include <httplib.h>

#include <mutex>

namespace fairserver {

class RequestLog {
 public:
  explicit RequestLog(bool enabled) : enabled_(enabled) {}

  // Called when a request starts being handled (for the elapsed time).
  static void markStart();
  void write(const httplib::Request& req, const httplib::Response& res);

  // A line for events that are not requests (start, stop, errors).
  static void note(const std::string& line);

 private:
  bool enabled_;
};

}  // namespace fairserver
