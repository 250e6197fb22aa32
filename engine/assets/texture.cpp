/*
 * Keeps a picture as tightly packed RGBA bytes, row after row, and replaces it from PNG or JPEG
 * data. Creation and decoding share withinLimits(), so both obey the same size bounds. setPixel(),
 * fill() and a successful loadImage() each raise version_, which marks that the pixels changed.
 */
#include "engine/assets/texture.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "engine/core/log.h"

namespace engine {

namespace {

// The sides are tested first, so the product is formed only from values already in range.
bool withinLimits(long long width, long long height) {
  return width >= 1 && height >= 1 && width <= Texture::kMaxSide && height <= Texture::kMaxSide &&
         static_cast<unsigned long long>(width * height) * 4 <= Texture::kMaxBytes;
}

bool isPng(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kMagic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() >= 8 && std::equal(kMagic, kMagic + 8, b.begin());
}

bool isJpeg(std::span<const std::uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// Frees the decoder's buffer on every way out of loadImage(), including early returns; freeing
// null does nothing.
struct StbPixels {
  stbi_uc* data = nullptr;
  ~StbPixels() { stbi_image_free(data); }
};

}  // namespace

std::shared_ptr<Texture> Texture::create(int width, int height) {
  return std::make_shared<Texture>(width, height);
}

// Sizes below 1 are raised to 1, so 0 x -5 gives a 1x1 texture; only sizes that are too large
// throw.
Texture::Texture(int width, int height) : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  if (!withinLimits(width_, height_))
    throw std::length_error("Texture of " + std::to_string(width_) + "x" + std::to_string(height_) +
                            " is beyond the size limits");
  pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
}

std::array<std::uint8_t, 4> Texture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("pixel outside the texture");
  // Four bytes per pixel: in a texture 10 wide, (3, 2) starts at (2 * 10 + 3) * 4 = 92. The cast
  // makes the arithmetic run in size_t instead of int.
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Texture::setPixel(int x, int y, std::array<std::uint8_t, 4> rgba) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("pixel outside the texture");
  std::memcpy(&pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4], rgba.data(), 4);
  ++version_;
}

void Texture::fill(std::array<std::uint8_t, 4> rgba) {
  for (std::size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], rgba.data(), 4);
  ++version_;
}

bool Texture::loadImage(std::span<const std::uint8_t> bytes) {
  // Each failure returns through here before any pixel or size member is touched, so the previous
  // picture and version stay as they were.
  auto fail = [&](std::string reason) {
    lastError_ = std::move(reason);
    Log::warning("Image not decoded: " + lastError_);
    return false;
  };
  if (bytes.empty()) return fail("no image data");
  if (!isPng(bytes) && !isJpeg(bytes)) return fail("unknown image type (not PNG or JPEG)");
  // stb_image takes the length as an int, so this must come before the cast.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("image data too large");
  const int length = static_cast<int>(bytes.size());

  int width = 0, height = 0, channels = 0;
  // Reads only the picture's header, so an oversized picture is refused before memory is spent on
  // decoding it.
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    const char* reason = stbi_failure_reason();
    return fail(reason ? reason : "corrupt image");
  }
  if (!withinLimits(width, height))
    return fail("picture of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is beyond the limit of " + std::to_string(kMaxSide) + "x" +
                std::to_string(kMaxSide) + " pixels and " + std::to_string(kMaxBytes >> 20) +
                " MiB");

  StbPixels decoded;
  // The final 4 asks for RGBA output whatever the file holds; channels receives the file's own
  // count and is not used further.
  decoded.data = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (!decoded.data) {
    const char* reason = stbi_failure_reason();
    return fail(reason ? reason : "corrupt image");
  }
  // The decoder has written width and height again, and these values determine how many bytes are
  // copied below.
  if (!withinLimits(width, height)) return fail("decoded picture has an unexpected size");
  const std::size_t size = static_cast<std::size_t>(width) * height * 4;
  pixels_.assign(decoded.data, decoded.data + size);
  width_ = width;
  height_ = height;
  ++version_;
  lastError_.clear();
  return true;
}

}  // namespace engine
