/*
 * Exercises textures from creation through decoding to single pixel access. Most tests start from
 * a small texture, load bytes built in memory and compare size and pixels afterwards. Failed loads
 * are also checked through the texture's last error and the log. That log is one shared instance,
 * so it is cleared before each load whose message is looked up.
 */
#include "engine/assets/texture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "tests/engine/assets/test_pictures.h"

using namespace engine;
using assetstest::jpegBytes;
using assetstest::patternPixels;
using assetstest::pngBytes;
using assetstest::quadrantPixels;
using testing::HasSubstr;

namespace {

// Matches a substring of any line logged since the last clear, so callers can pass just the start
// of a message.
bool logHas(const std::string& part) {
  for (const auto& line : Log::instance().lines())
    if (line.message.find(part) != std::string::npos) return true;
  return false;
}

// A PNG whose header claims w × h pixels (valid signature, IHDR with a correct CRC, no data).
std::vector<std::uint8_t> pngHeaderClaiming(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  };
  // The chunk length counts only the data, 4 + 4 + 5 = 13 bytes, without the type and the CRC.
  be32(13);
  // The CRC covers the type and the data but not the length, so its start is noted here, after the
  // length.
  const std::size_t chunk = b.size();
  for (char c : std::string("IHDR")) b.push_back(static_cast<std::uint8_t>(c));
  be32(w);
  be32(h);
  for (std::uint8_t v : {8, 6, 0, 0, 0}) b.push_back(v);  // 8-bit RGBA, no interlace
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = chunk; i < b.size(); ++i) {
    crc ^= b[i];
    // Bitwise CRC-32: 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  be32(crc ^ 0xFFFFFFFFu);
  return b;
}

TEST(Texture, CreateClampsTinySizesAndRefusesSizesBeyondTheLimits) {
  // Zero and negative sides both become 1, leaving one pixel of 4 bytes.
  auto t = Texture::create(0, -3);
  EXPECT_EQ(t->width(), 1);
  EXPECT_EQ(t->height(), 1);
  EXPECT_EQ(t->pixels().size(), 4u);
  auto s = Texture::create(100, 100);
  EXPECT_EQ(s->pixels().size(), 100u * 100 * 4);
  EXPECT_THROW(Texture::create(Texture::kMaxSide + 1, 1), std::length_error);
  // Each side is below 16384 here, so it is the total of bytes that is refused.
  EXPECT_THROW(Texture::create(10000, 10000), std::length_error);  // 400 MB of pixels
}

TEST(Texture, PngDecodesToItsExactSizeAndPixels) {
  const int w = 37, h = 21;
  const auto pixels = patternPixels(w, h);
  auto t = Texture::create(1, 1);
  ASSERT_TRUE(t->loadImage(pngBytes(w, h, pixels)));
  EXPECT_EQ(t->width(), w);
  EXPECT_EQ(t->height(), h);
  EXPECT_EQ(t->pixels(), pixels);  // lossless, alpha kept, row 0 is the top row
  // From the pattern at x = 3, y = 0: 3 * 7 = 21, 0 * 11 = 0, (3 ^ 0) * 3 = 9 and 255 - 3 = 252.
  EXPECT_EQ(t->pixel(3, 0), (std::array<std::uint8_t, 4>{21, 0, 9, 252}));
  EXPECT_EQ(t->lastError(), "");
}

TEST(Texture, JpegDecodesToItsSizeWithCloseColours) {
  const int w = 64, h = 48;
  auto t = Texture::create(100, 100);  // created at another size: decoding replaces it
  ASSERT_TRUE(t->loadImage(jpegBytes(w, h, quadrantPixels(w, h))));
  EXPECT_EQ(t->width(), w);
  EXPECT_EQ(t->height(), h);
  ASSERT_EQ(t->pixels().size(), static_cast<std::size_t>(w) * h * 4);
  struct Probe {
    int x, y;
    std::array<int, 3> rgb;
  };
  // The quadrants meet at x = 32 and y = 24. Each probe is at least 16 pixels from those lines,
  // where lossy compression could mix the colours.
  for (const Probe& p : {Probe{8, 8, {255, 0, 0}}, Probe{56, 8, {0, 255, 0}},
                         Probe{8, 40, {0, 0, 255}}, Probe{56, 40, {255, 255, 255}}}) {
    const auto px = t->pixel(p.x, p.y);
    for (int c = 0; c < 3; ++c)
      EXPECT_LE(std::abs(px[c] - p.rgb[c]), 12)
          << "pixel " << p.x << "," << p.y << " channel " << c;
    EXPECT_EQ(px[3], 255);
  }
}

TEST(Texture, BytesThatDoNotDecodeLeaveTheTextureAsItWas) {
  const auto png = pngBytes(5, 4, patternPixels(5, 4));
  const auto jpeg = jpegBytes(128, 96, patternPixels(128, 96));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"text", {'<', 'h', 't', 'm', 'l', '>', '4', '0', '4'}},
      {"PNG signature only", {png.begin(), png.begin() + 8}},
      {"PNG cut after its header", {png.begin(), png.begin() + 40}},
      {"PNG cut in its data", {png.begin(), png.end() - 20}},
      {"JPEG cut in its header", {jpeg.begin(), jpeg.begin() + 20}},
      {"JPEG cut in its first third", {jpeg.begin(), jpeg.begin() + jpeg.size() / 3}},
      {"JPEG without its last two bytes", {jpeg.begin(), jpeg.end() - 2}},
      {"BMP (not PNG or JPEG)", assetstest::bmpBytes(5, 4, patternPixels(5, 4))},
      {"PNG with broken compressed data",
       [&] {
         auto b = png;
         // Byte 45 lies past the signature (8), the IHDR chunk (25) and the IDAT length and type
         // (8). The last 16 bytes are the IDAT CRC and the IEND chunk. The damage thus stays
         // within the compressed data and the chunk layout remains intact.
         for (std::size_t i = 45; i < b.size() - 16; ++i) b[i] = 0xAB;
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fresh = Texture::create(1, 1);
    const auto before = fresh->pixels();
    // Without this, the message of an earlier case would satisfy the log check below.
    Log::instance().clear();
    EXPECT_FALSE(fresh->loadImage(c.bytes));
    EXPECT_EQ(fresh->width(), 1);
    EXPECT_EQ(fresh->height(), 1);
    EXPECT_EQ(fresh->pixels(), before);
    EXPECT_NE(fresh->lastError(), "");
    EXPECT_TRUE(logHas("Image not decoded: "));

    // A texture holding a picture keeps it too.
    auto shown = Texture::create(1, 1);
    ASSERT_TRUE(shown->loadImage(png));
    EXPECT_FALSE(shown->loadImage(c.bytes));
    EXPECT_EQ(shown->width(), 5);
    EXPECT_EQ(shown->pixels(), patternPixels(5, 4));
  }
}

TEST(Texture, PicturesBeyondTheSizeLimitsAreRefusedBeforeDecoding) {
  // The first two break the limit on one side while holding few pixels; the third has allowed
  // sides but needs 400,000,000 bytes, over the 268,435,456 of 256 MiB.
  for (auto [w, h] :
       {std::pair<std::uint32_t, std::uint32_t>{17000, 1}, {1, 20000}, {10000, 10000}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Log::instance().clear();
    auto t = Texture::create(1, 1);
    EXPECT_FALSE(t->loadImage(pngHeaderClaiming(w, h)));
    EXPECT_EQ(t->width(), 1);
    EXPECT_THAT(t->lastError(), HasSubstr("beyond the limit of 16384x16384 pixels and 256 MiB"));
    EXPECT_TRUE(logHas("Image not decoded: picture of " + std::to_string(w) + "x" +
                       std::to_string(h) + " pixels is beyond the limit"));
  }
  // Within the limits, the same crafted header is read and fails later, on its missing data.
  auto t = Texture::create(1, 1);
  EXPECT_FALSE(t->loadImage(pngHeaderClaiming(16, 16)));
  EXPECT_THAT(t->lastError(), testing::Not(HasSubstr("beyond")));
}

TEST(Texture, PixelAccessOutsideThrows) {
  auto t = Texture::create(2, 2);
  t->setPixel(1, 1, {1, 2, 3, 4});
  EXPECT_EQ(t->pixel(1, 1), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  // With a width of 2 the valid columns are 0 and 1, so 2 is the first one outside.
  EXPECT_THROW(t->pixel(2, 0), std::out_of_range);
  EXPECT_THROW(t->setPixel(0, -1, {}), std::out_of_range);
  t->fill({9, 9, 9, 9});
  EXPECT_EQ(t->pixel(0, 0), (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
}

}  // namespace
