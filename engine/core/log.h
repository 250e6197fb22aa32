#pragma once
// The one logger of the process. Lines are kept in memory (bounded) so tests and the host's
// report can read them back, and are echoed to a stream at or above a chosen level.
#include <cstddef>
#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

const char* logLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string message;
};

class Log {
 public:
  static Log& instance();

  static void debug(std::string_view message) { instance().write(LogLevel::Debug, message); }
  static void info(std::string_view message) { instance().write(LogLevel::Info, message); }
  static void warning(std::string_view message) { instance().write(LogLevel::Warning, message); }
  static void error(std::string_view message) { instance().write(LogLevel::Error, message); }

  void write(LogLevel level, std::string_view message);

  const std::deque<LogLine>& lines() const { return lines_; }
  // True when some kept line's message equals `message` exactly.
  bool contains(std::string_view message) const;
  void clear() { lines_.clear(); }

  // Echo lines at or above `minimum` to `out` ("LEVEL message"); nullptr turns echo off.
  void setEcho(std::ostream* out, LogLevel minimum = LogLevel::Info);
  void setCapacity(std::size_t lines) { capacity_ = lines; }

 private:
  Log();
  std::deque<LogLine> lines_;
  std::size_t capacity_ = 100000;
  std::ostream* echo_ = nullptr;
  LogLevel echoMinimum_ = LogLevel::Info;
};

}  // namespace engine
