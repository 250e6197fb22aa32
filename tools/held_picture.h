#pragma once
// A printed picture held up by a hand, as one picture with coverage: the print on a white card,
// the thumb over the card's lower border, the palm and fingers below its lower edge and the arm
// down to the picture's bottom. CameraShot (camera_shot.h) puts it into a camera's view under
// perspective; the card's rectangle inside it is what the camera's viewer must recognise.
#include <cstdint>
#include <vector>

#include "tools/canvas.h"

namespace fairtools {

// Premultiplied RGBA, one level of a pyramid that halves each side per level.
struct RgbaLevel {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // r, g, b, a per pixel (colour premultiplied by a / 255)
};

struct HeldPicture {
  // Level 0 is the full picture; each next level is half as wide and high (at most 3 more),
  // for sampling without aliasing where the picture is seen small.
  std::vector<RgbaLevel> levels;
  // The card inside level 0, in its pixels.
  double card_x = 0, card_y = 0, card_width = 0, card_height = 0;
};

// The print on a white card with a border of `border` pixels, held at its lower edge.
HeldPicture held_in_hand(const Canvas& print, int border);

}  // namespace fairtools
