/*
 * Messages of all levels enter one bounded queue; the echo minimum filters only what also reaches
 * the stream.
 */
#include "engine/core/log.h"

#include <iostream>

namespace engine {

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warning:
      return "WARNING";
    case LogLevel::Error:
      return "ERROR";
  }
  return "?";
}

Log::Log() : echo_(&std::cerr), echoMinimum_(LogLevel::Warning) {}

Log& Log::instance() {
  static Log log;
  return log;
}

void Log::write(LogLevel level, std::string_view message) {
  // At capacity 3 with 3 kept, the oldest goes before the new one enters; 0 means no bound.
  if (capacity_ > 0 && lines_.size() >= capacity_) lines_.pop_front();
  lines_.push_back({level, std::string(message)});
  if (echo_ && level >= echoMinimum_) *echo_ << logLevelName(level) << ' ' << message << '\n';
}

bool Log::contains(std::string_view message) const {
  for (const auto& line : lines_)
    if (line.message == message) return true;
  return false;
}

// The stream is not owned, so it must outlive its use here.
void Log::setEcho(std::ostream* out, LogLevel minimum) {
  echo_ = out;
  echoMinimum_ = minimum;
}

}  // namespace engine
