#pragma once
// JPEG encoding of screen captures with libjpeg-turbo: the frame's RGBA rows go to the encoder as
// they are (no copy, alpha dropped by the encoder), 4:2:0 chroma, quality 90.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/texture.h"

namespace engine {

// The JPEG bytes of the picture; throws IoError with libjpeg's message when encoding fails.
std::vector<std::uint8_t> encodeCaptureJpeg(const Texture& picture, int quality = 90);

}  // namespace engine
