#pragma once
#include <string>
#include <string_view>

namespace fairserver {

// Checks on texts that come from outside (posts, paths, import files).
class Utf8 {
 public:
  // Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
  static bool valid(std::string_view text);
  // True when the text holds a byte below 0x20 or 0x7F.
  static bool hasControl(std::string_view text);
  // For log lines: control and non-ASCII bytes, quotes and backslashes escaped, cut to `limit`
  // bytes.
  static std::string printable(std::string_view text, std::size_t limit = 200);
};

}  // namespace fairserver
