/*
 * Checks how a sprite ties a rectangle and a pivot to a texture. One test takes the whole of a
 * decoded picture, the other passes rectangles by hand and expects an exception for each one that
 * does not fit.
 */
#include "engine/assets/sprite.h"

#include <gtest/gtest.h>

#include "engine/core/failures.h"
#include "tests/engine/assets/test_pictures.h"

using namespace engine;

namespace {

TEST(Sprite, WholeTextureSpriteCoversTheDecodedPictureWithACentredPivot) {
  auto t = Texture::create(1, 1);
  ASSERT_TRUE(t->loadImage(assetstest::pngBytes(30, 20, assetstest::patternPixels(30, 20))));
  auto s = Sprite::ofWholeTexture(t);
  EXPECT_EQ(s->texture(), t);
  EXPECT_EQ(s->rect(), (Rect{0, 0, 30, 20}));
  EXPECT_EQ(s->pivot(), (Vec2{0.5f, 0.5f}));
  EXPECT_EQ(s->name(), "");
  s->setName("Logo1");
  EXPECT_EQ(s->name(), "Logo1");
}

TEST(Sprite, CreateKeepsRectAndPivotAndRefusesRectanglesOutsideTheTexture) {
  auto t = Texture::create(10, 8);
  // Touches the right and bottom edges exactly: 2 + 8 = 10 and 1 + 7 = 8, so an edge equal to the
  // texture's size is accepted.
  auto s = Sprite::create(t, Rect{2, 1, 8, 7}, Vec2{0, 1});
  EXPECT_EQ(s->rect(), (Rect{2, 1, 8, 7}));
  EXPECT_EQ(s->pivot(), (Vec2{0, 1}));

  // NaN compares false with everything, so a test such as x < 0 alone would let it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (Rect bad : {Rect{0, 0, 11, 8}, Rect{0, 0, 10, 9}, Rect{-1, 0, 5, 5}, Rect{3, 3, 0, 2},
                   Rect{3, 3, 2, -1}, Rect{nan, 0, 1, 1}, Rect{9, 0, 2, 1}}) {
    SCOPED_TRACE(testing::Message()
                 << bad.x << "," << bad.y << " " << bad.width << "x" << bad.height);
    EXPECT_THROW(Sprite::create(t, bad, Vec2{0.5f, 0.5f}), std::invalid_argument);
  }
  EXPECT_THROW(Sprite::create(nullptr, Rect{0, 0, 1, 1}, Vec2{}), NullReference);
  EXPECT_THROW(Sprite::ofWholeTexture(nullptr), NullReference);
}

}  // namespace
