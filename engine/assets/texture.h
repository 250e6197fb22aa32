#pragma once
// A picture in memory: width × height pixels of 8-bit RGBA, row by row from the top row.
//
// Textures are created small (1×1) and sized by decoding: loadImage replaces the size and pixels
// with those of a PNG or JPEG picture. Bytes that do not decode leave the texture as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Texture {
 public:
  // Limits on a texture's size, for created and decoded pictures alike.
  static constexpr int kMaxSide = 16384;
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;  // 256 MiB of RGBA pixels

  // A new texture of w × h transparent black pixels. Sizes below 1 count as 1; a size beyond the
  // limits above throws std::length_error.
  static std::shared_ptr<Texture> create(int width, int height);

  Texture(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // width × height × 4 bytes: R, G, B, A of each pixel, rows from the top.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // Mutable access counts as a change of the pixels (see version()).
  std::vector<std::uint8_t>& pixels() {
    ++version_;
    return pixels_;
  }

  // Goes up with every change of the size or pixels (mutable pixels(), setPixel, fill, a decode),
  // so a copy of the picture elsewhere (a GPU texture) knows when to refresh.
  std::uint64_t version() const { return version_; }

  // The pixel at column x, row y (row 0 is the top); throws std::out_of_range outside.
  std::array<std::uint8_t, 4> pixel(int x, int y) const;
  void setPixel(int x, int y, std::array<std::uint8_t, 4> rgba);
  // Every pixel set to `rgba`.
  void fill(std::array<std::uint8_t, 4> rgba);

  // Decodes a PNG or JPEG picture and takes its size and pixels. Returns false, logging the
  // decoder's reason as a warning, when the bytes do not decode or the picture is beyond the
  // size limits; the texture then keeps its size and pixels. Never throws for bad bytes.
  bool loadImage(std::span<const std::uint8_t> bytes);

  // Why the last loadImage on this texture failed ("" after a success or before any).
  const std::string& lastError() const { return lastError_; }

  // A free-form name for log lines.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
  std::string lastError_;
  std::string name_;
  std::uint64_t version_ = 1;
};

}  // namespace engine
