/*
 * Fills a square RGBA texture row by row, drawing new noise for each colour channel from one
 * generator, so changing the loop order changes the picture.
 */
#include "bench/support/photo_picture.h"

#include <algorithm>
#include <cstdint>
#include <random>

namespace fairbench {

engine::Texture photoPicture(int side) {
  engine::Texture t(side, side);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-12, 12);
  auto& p = t.pixels();
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      std::uint8_t* q = &p[(static_cast<std::size_t>(y) * side + x) * 4];
      // At side 1024 the last pixel's bases all reach 255.
      const int base[3] = {x / 4, y / 4, (x + y) / 8};
      for (int c = 0; c < 3; ++c)
        q[c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
      q[3] = 255;
    }
  return t;
}

}  // namespace fairbench
