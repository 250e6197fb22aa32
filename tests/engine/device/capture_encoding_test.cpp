// Screen captures as JPEG files: what the encoder writes decodes to the frame, also when the
// bytes outgrow the room made for them, and the file is replaced whole or not at all.
#include "engine/device/capture_encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "engine/core/failures.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

using namespace engine;

namespace {

// Left to right red grows, top to bottom blue: a smooth frame a JPEG keeps closely.
Texture gradient(int width, int height) {
  Texture t(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      t.setPixel(x, y,
                 {static_cast<std::uint8_t>(255 * x / (width - 1)), 128,
                  static_cast<std::uint8_t>(255 * y / (height - 1)), 255});
  return t;
}

// Noise: far more bytes than a photo-like frame of its size.
Texture noise(int width, int height) {
  Texture t(width, height);
  std::mt19937 random(7);
  for (auto& byte : t.pixels()) byte = static_cast<std::uint8_t>(random());
  return t;
}

TEST(CaptureEncoding, TheBytesDecodeToTheFrameAlsoWhenTheyOutgrowTheirFirstRoom) {
  const struct {
    const char* what;
    Texture picture;
    int quality;
  } cases[] = {{"a smooth frame", gradient(270, 480), 90},
               {"noise at the highest quality", noise(256, 256), 100}};
  for (const auto& c : cases) {
    const auto bytes = encodeCaptureJpeg(c.picture, c.quality);
    auto decoded = Texture::create(1, 1);
    ASSERT_TRUE(decoded->loadImage(bytes)) << c.what;
    EXPECT_EQ(decoded->width(), c.picture.width()) << c.what;
    EXPECT_EQ(decoded->height(), c.picture.height()) << c.what;
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF) << c.what << ": ends with the end-of-image mark";
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9) << c.what;
  }
  // The noise needs more than twice the room a frame of its size is given at first (a third of a
  // byte a pixel and 4 KiB), so that room grew at least twice.
  EXPECT_GT(encodeCaptureJpeg(noise(256, 256), 100).size(), 2u * (256 * 256 / 3 + 4096));

  const Texture smooth = gradient(270, 480);
  auto decoded = Texture::create(1, 1);
  ASSERT_TRUE(decoded->loadImage(encodeCaptureJpeg(smooth)));
  for (auto [x, y] : {std::pair{0, 0}, std::pair{135, 240}, std::pair{269, 479}})
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(decoded->pixel(x, y)[channel], smooth.pixel(x, y)[channel], 6)
          << x << "," << y << " channel " << channel;
}

TEST(CaptureEncoding, TheFileIsReplacedWholeOrNotAtAll) {
  testsupport::TempFolder folder;
  const std::string path = folder.str() + "/Stand_Virtual.jpg";
  writeCaptureJpeg(gradient(40, 30), path);
  writeCaptureJpeg(gradient(20, 10), path);
  auto decoded = Texture::create(1, 1);
  ASSERT_TRUE(decoded->loadImage(FileStore::readAllBytes(path)));
  EXPECT_EQ(decoded->width(), 20);
  // Nothing but the capture is left in the folder (no temporary file).
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.str()))
    ++entries;
  EXPECT_EQ(entries, 1);

  EXPECT_THROW(writeCaptureJpeg(gradient(20, 10), folder.str() + "/missing/shot.jpg"), IoError);
  EXPECT_FALSE(std::filesystem::exists(folder.str() + "/missing"));
}

}  // namespace
