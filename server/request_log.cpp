#include "server/request_log.h"

#include <chrono>
#include <cstdio>

#include "server/utf8.h"

namespace fairserver {
namespace {
thread_local std::chrono::steady_clock::time_point tStart;
std::mutex gOut;
}  // namespace

void RequestLog::markStart() {
  tStart = std::chrono::steady_clock::now();
}

void RequestLog::write(const httplib::Request& req, const httplib::Response& res) const {
  if (!enabled_) return;
  write(req.remote_addr, req.method, req.target, res.status,
        res.body.empty() ? res.content_length_ : res.body.size());
}

void RequestLog::write(std::string_view client, std::string_view method, std::string_view target,
                       int status, std::size_t bytes) const {
  if (!enabled_) return;
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
  target = target.substr(0, target.find('?'));
  char line[512];
  std::snprintf(line, sizeof line, "%s \"%s %s\" %d %zu %.1fms\n",
                Utf8::printable(client, 64).c_str(), Utf8::printable(method, 16).c_str(),
                Utf8::printable(target, 200).c_str(), status, bytes, ms);
  std::lock_guard lock(gOut);
  std::fputs(line, stderr);
}

void RequestLog::note(const std::string& line) {
  std::lock_guard lock(gOut);
  std::fputs(("fair-server: " + line + "\n").c_str(), stderr);
}

}  // namespace fairserver
