#pragma once
// Real PNG and JPEG bytes for decoding tests, made with stb_image_write (not with the engine's
// own encoder, so decoding is checked against an independent writer).
#include <stb_image_write.h>

#include <array>
#include <cstdint>
#include <vector>

namespace assetstest {

// A w × h RGBA picture whose every pixel differs: R = x, G = y, B = x ^ y, A = 255 - x.
inline std::vector<std::uint8_t> patternPixels(int w, int h) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* q = &p[(static_cast<std::size_t>(y) * w + x) * 4];
      q[0] = static_cast<std::uint8_t>(x * 7);
      q[1] = static_cast<std::uint8_t>(y * 11);
      q[2] = static_cast<std::uint8_t>((x ^ y) * 3);
      q[3] = static_cast<std::uint8_t>(255 - x);
    }
  return p;
}

// Four flat quadrants: red, green, blue, white (easy to check after lossy JPEG).
inline std::vector<std::uint8_t> quadrantPixels(int w, int h) {
  static constexpr std::array<std::array<std::uint8_t, 4>, 4> kColours{
      {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
  std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto& c = kColours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      std::copy(c.begin(), c.end(), &p[(static_cast<std::size_t>(y) * w + x) * 4]);
    }
  return p;
}

inline void appendTo(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data),
              static_cast<std::uint8_t*>(data) + size);
}

inline std::vector<std::uint8_t> pngBytes(int w, int h, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(appendTo, &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

inline std::vector<std::uint8_t> jpegBytes(int w, int h, const std::vector<std::uint8_t>& rgba,
                                           int quality = 95) {
  std::vector<std::uint8_t> out;
  stbi_write_jpg_to_func(appendTo, &out, w, h, 4, rgba.data(), quality);
  return out;
}

inline std::vector<std::uint8_t> bmpBytes(int w, int h, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out;
  stbi_write_bmp_to_func(appendTo, &out, w, h, 4, rgba.data());
  return out;
}

}  // namespace assetstest
