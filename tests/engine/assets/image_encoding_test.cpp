/*
 * Round trips a small picture through the engine's encoders and back through the texture decoder,
 * so each format is judged by what loads again, not by its bytes alone.
 */
#include "engine/assets/image_encoding.h"

#include <gtest/gtest.h>

#include "tests/engine/assets/test_pictures.h"

using namespace engine;

namespace {

TEST(ImageEncoding, PngRoundTripsExactlyAndJpegKeepsTheSize) {
  Texture source(23, 17);
  source.pixels() = assetstest::patternPixels(23, 17);

  const auto png = encodePng(source);
  // The fatal check comes first because indexing a shorter result would read past its end.
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  auto back = Texture::create(1, 1);
  ASSERT_TRUE(back->loadImage(png));
  EXPECT_EQ(back->width(), 23);
  EXPECT_EQ(back->height(), 17);
  EXPECT_EQ(back->pixels(), source.pixels());

  // Both extremes, 0 and 1000, must still give a picture that decodes.
  for (int quality : {0, 50, 100, 1000}) {
    SCOPED_TRACE(quality);
    const auto jpeg = encodeJpeg(source, quality);
    ASSERT_GE(jpeg.size(), 3u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    auto j = Texture::create(1, 1);
    ASSERT_TRUE(j->loadImage(jpeg));
    EXPECT_EQ(j->width(), 23);
    EXPECT_EQ(j->height(), 17);
    EXPECT_EQ(j->pixel(0, 0)[3], 255);  // JPEG has no alpha
  }
}

}  // namespace
