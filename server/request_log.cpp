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

void RequestLog::write(const httplib::Request& req, const httplib::Response& res) {
  if (!enabled_) return;
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
  std::string target = req.target.substr(0, req.target.find('?'));
  std::size_t bytes = res.body.empty() ? res.content_length_ : res.body.size();
  char line[512];
  std::snprintf(line, sizeof line, "%s \"%s %s\" %d %zu %.1fms\n",
                Utf8::printable(req.remote_addr, 64).c_str(),
                Utf8::printable(req.method, 16).c_str(), Utf8::printable(target, 200).c_str(),
                res.status, bytes, ms);
  std::lock_guard lock(gOut);
  std::fputs(line, stderr);
}

void RequestLog::note(const std::string& line) {
  std::lock_guard lock(gOut);
  std::fputs(("fair-server: " + line + "\n").c_str(), stderr);
}

}  // namespace fairserver
