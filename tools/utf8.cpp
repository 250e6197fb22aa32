/*
 * Turns UTF-8 bytes into code points in one forward pass, throwing at the first malformed
 * sequence, so a caller never receives a partly decoded string.
 */
#include "tools/utf8.h"

#include <stdexcept>

namespace fairtools {

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // The index moves on only after a whole sequence is accepted, so the reported offset is that of
  // the lead byte.
  auto fail = [&](const char* why) {
    throw std::invalid_argument("invalid UTF-8 at byte " + std::to_string(i) + ": " + why);
  };
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
      fail("bad lead byte");
    }
    if (i + extra >= text.size()) fail("truncated sequence");
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) fail("bad continuation byte");
      cp = (cp << 6) | (c & 0x3F);
    }
    // A value below the minimum for its length had a shorter encoding: C0 AF decodes to 0x2F,
    // under 0x80, and is refused.
    if (cp < min) fail("overlong form");
    if (cp > 0x10FFFF) fail("beyond U+10FFFF");
    if (cp >= 0xD800 && cp <= 0xDFFF) fail("surrogate");
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

}  // namespace fairtools
