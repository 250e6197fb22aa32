#pragma once
// Encoding textures as PNG or JPEG files in memory (screen captures, test pictures).
#include <cstdint>
#include <vector>

#include "engine/assets/texture.h"

namespace engine {

// PNG bytes of the texture, lossless, with its alpha channel.
std::vector<std::uint8_t> encodePng(const Texture& texture);
// JPEG bytes of the texture (alpha dropped); quality 1 … 100, clamped.
std::vector<std::uint8_t> encodeJpeg(const Texture& texture, int quality = 90);

}  // namespace engine
