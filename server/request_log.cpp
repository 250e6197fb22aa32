/*
 * Writes request lines and notes to stderr, one whole line at a time under a shared lock.
 */
#include "server/request_log.h"

#include <chrono>
#include <cstdio>

#include "server/utf8.h"

namespace fairserver {
namespace {
// Global rather than a member, because note is static and separate RequestLog objects share the
// same stderr.
std::mutex gOut;
}  // namespace

void RequestLog::write(std::string_view client, std::string_view method, std::string_view target,
                       int status, std::size_t bytes, double ms) const {
  if (!enabled_) return;
  target = target.substr(0, target.find('?'));
  char line[512];
  std::snprintf(line, sizeof line, "%s \"%s %s\" %d %zu %.1fms\n",
                Utf8::printable(client, 64).c_str(), Utf8::printable(method, 16).c_str(),
                Utf8::printable(target, 200).c_str(), status, bytes, ms);
  // Taken after the formatting, so threads wait only for the write.
  std::lock_guard lock(gOut);
  std::fputs(line, stderr);
}

void RequestLog::note(const std::string& line) {
  std::lock_guard lock(gOut);
  std::fputs(("fair-server: " + line + "\n").c_str(), stderr);
}

}  // namespace fairserver
