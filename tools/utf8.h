#pragma once
#include <string>
#include <string_view>

namespace fairtools {

// Decodes UTF-8 text into code points. Throws std::invalid_argument on malformed input (bad lead or
// continuation bytes, overlong forms, surrogates, values above U+10FFFF, truncated sequences).
std::u32string decode_utf8(std::string_view text);

}  // namespace fairtools
