#pragma once
// Writes an AVI (one video stream, an index) with FFmpeg's libavcodec and libavformat, in memory:
// Motion-JPEG (every frame a key frame; sharp, large) or MPEG-4 Part 2 (a key frame a second,
// the frames between predicted from the one before; for long camera-like videos). The output
// depends only on the frames and the options: encoder and muxer run bit-exact on one thread, so
// no library version string or time stamp goes into the file and the same frames give the same
// bytes.
//
//   VideoWriter video(320, 240, 12);
//   for (...) video.add_frame(canvas);
//   std::vector<std::uint8_t> avi = video.finish();
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/canvas.h"

namespace fairtools {

enum class VideoCodec { kMjpeg, kMpeg4 };

class VideoWriter {
 public:
  // Throws std::invalid_argument for a size that is not even and positive or a rate below 1.
  VideoWriter(int width, int height, int frames_per_second, VideoCodec codec = VideoCodec::kMjpeg);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Encodes the frame; it must have the writer's size (std::invalid_argument otherwise).
  void add_frame(const Canvas& frame);
  // The whole file. Throws std::logic_error without a frame, or when called twice.
  std::vector<std::uint8_t> finish();

 private:
  struct Av;
  std::unique_ptr<Av> av_;
  int width_;
  int height_;
  VideoCodec codec_;
  std::int64_t frames_ = 0;
  bool finished_ = false;
};

}  // namespace fairtools
