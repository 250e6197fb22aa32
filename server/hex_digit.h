#pragma once
// The value of a hexadecimal digit in a percent-encoded text, or -1 for any other character.

namespace fairserver {

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace fairserver
