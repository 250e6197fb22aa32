/*
 * Checks EAN-13 numbers and draws EAN-13 and QR codes as black modules on white. ZXing supplies
 * the module pattern at one pixel per module, and the code here enlarges it by whole pixels so
 * that edges stay sharp. ean13_picture() validates through is_valid_ean13(), which in turn
 * compares the last digit with ean13_check_digit().
 */
#include "tools/codes.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <stdexcept>

namespace fairtools {

namespace {

// Empty text passes, so callers test the length as well.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

Canvas to_canvas(const ZXing::BitMatrix& bits, int scale) {
  Canvas out(bits.width() * scale, bits.height() * scale, {255, 255, 255});
  for (int y = 0; y < bits.height(); ++y)
    for (int x = 0; x < bits.width(); ++x)
      if (bits.get(x, y)) out.fill_rect(x * scale, y * scale, scale, scale, {0, 0, 0});
  return out;
}

}  // namespace

int ean13_check_digit(std::string_view first_twelve) {
  if (first_twelve.size() != 12 || !all_digits(first_twelve))
    throw std::invalid_argument("an EAN-13 stem is twelve digits, got \"" +
                                std::string(first_twelve) + "\"");
  int sum = 0;
  // Weights alternate 1, 3 from the left: 841000012345 sums to 54, so its check digit is 6.
  for (std::size_t i = 0; i < 12; ++i) sum += (first_twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
  return (10 - sum % 10) % 10;
}

bool is_valid_ean13(std::string_view code) {
  // The length and digit test comes first, so the check-digit function cannot throw here and
  // code[12] exists.
  if (code.size() != 13 || !all_digits(code)) return false;
  return ean13_check_digit(code.substr(0, 12)) == code[12] - '0';
}

Canvas ean13_picture(const std::string& code, const Font& font) {
  if (!is_valid_ean13(code)) throw std::invalid_argument("not a valid EAN-13 code: " + code);
  // 95 modules plus an 11-module quiet zone on each side, 3 pixels per module.
  constexpr int kModule = 3, kQuiet = 11, kBars = 95, kBarHeight = 120;
  // One row without margin is enough, as the bars are stretched and the quiet zone added below.
  // The picture is (95 + 22) × 3 = 351 pixels wide.
  const ZXing::BitMatrix bits =
      ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13).setMargin(0).encode(code, kBars, 1);
  if (bits.width() != kBars) throw std::runtime_error("unexpected EAN-13 module count");
  const int width = (kBars + 2 * kQuiet) * kModule;
  Canvas out(width, kBarHeight + 60, {255, 255, 255});
  for (int x = 0; x < kBars; ++x)
    if (bits.get(x, 0)) out.fill_rect((kQuiet + x) * kModule, 16, kModule, kBarHeight, {0, 0, 0});
  font.draw_centred(out, width / 2.0, 16 + kBarHeight + 32, code, 30, {0, 0, 0});
  return out;
}

Canvas qr_picture(const std::string& text, int size) {
  // Encode at one pixel per module, then scale by whole pixels so every module stays square.
  const ZXing::BitMatrix bits =
      ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text, 1, 1);
  // Rounds down: 33 modules at size 300 get scale 9 and 297 pixels. A size below the module count
  // still gives one pixel per module.
  const int scale = std::max(1, size / bits.width());
  return to_canvas(bits, scale);
}

}  // namespace fairtools
