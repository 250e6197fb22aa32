#include "codes/url_format.h"

#include <cstring>

namespace codes {

namespace {

// [\w-] of the expression: ASCII letters, digits, "_" and "-".
bool isWordOrHyphen(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

bool isUrlFormat(std::string_view text) {
  // A match needs a dot between two such characters; it holds non-blank characters, so the
  // trimmed text is not empty whenever one is found.
  if (text.size() < 3) return false;
  const char* const begin = text.data();
  const char* const last = begin + text.size() - 1;  // a dot here has nothing after it
  const char* p = begin + 1;
  while (p < last) {
    const void* found = std::memchr(p, '.', static_cast<std::size_t>(last - p));
    if (!found) return false;
    const char* dot = static_cast<const char*>(found);
    if (isWordOrHyphen(static_cast<unsigned char>(dot[-1])) &&
        isWordOrHyphen(static_cast<unsigned char>(dot[1])))
      return true;
    p = dot + 1;
  }
  return false;
}

}  // namespace codes
