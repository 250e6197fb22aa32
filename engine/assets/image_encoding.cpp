/*
 * Both encoders pass the texture's RGBA pixels to stb_image_write, which hands the file back piece
 * by piece through append(); its context pointer is the local vector that gathers the pieces and
 * is then returned.
 */
#include "engine/assets/image_encoding.h"

#include <stb_image_write.h>

#include <algorithm>

namespace engine {

namespace {

void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Texture& texture) {
  std::vector<std::uint8_t> out;
  // Rows are passed as lying back to back, so the stride is width * 4 bytes: 400 for a width of
  // 100.
  stbi_write_png_to_func(append, &out, texture.width(), texture.height(), 4,
                         texture.pixels().data(), texture.width() * 4);
  return out;
}

std::vector<std::uint8_t> encodeJpeg(const Texture& texture, int quality) {
  std::vector<std::uint8_t> out;
  stbi_write_jpg_to_func(append, &out, texture.width(), texture.height(), 4,
                         texture.pixels().data(), std::clamp(quality, 1, 100));
  return out;
}

}  // namespace engine
