#pragma once
#include <cstdint>
#include <vector>

namespace fairtools {

// Builds a Motion-JPEG AVI file (RIFF "AVI " with one video stream, an "idx1" index and every
// frame a key frame) from JPEG frames that all have the given size.
class MjpegAviWriter {
 public:
  MjpegAviWriter(int width, int height, int frames_per_second);

  void add_frame(std::vector<std::uint8_t> jpeg);
  std::vector<std::uint8_t> finish() const;

 private:
  int width_;
  int height_;
  int fps_;
  std::vector<std::vector<std::uint8_t>> frames_;
};

}  // namespace fairtools
