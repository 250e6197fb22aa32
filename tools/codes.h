#pragma once
#include <string>
#include <string_view>

#include "tools/canvas.h"
#include "tools/font.h"

namespace fairtools {

// Check digit of an EAN-13 code from its first twelve digits. Throws std::invalid_argument unless
// the input is exactly twelve ASCII digits.
int ean13_check_digit(std::string_view first_twelve);

// True when the text is thirteen digits whose last one is the right check digit.
bool is_valid_ean13(std::string_view code);

// Printable EAN-13 label: black bars on white with a quiet zone and the digits written under the
// bars. Throws std::invalid_argument for a code that is not a valid EAN-13.
Canvas ean13_picture(const std::string& code, const Font& font);

// QR code of the text (UTF-8) on white with a four-module quiet zone, about size × size pixels.
Canvas qr_picture(const std::string& text, int size);

}  // namespace fairtools
