#pragma once
// A video file decoded for the window with FFmpeg (libavformat, libavcodec, libswscale): the
// picture at a playing time, as RGBA in one texture that is updated in place (its version goes
// up with every new picture). Decoding runs on the calling thread, a frame at a time, only as far
// as the asked time; a file that ends stays on its last picture.
#include <memory>
#include <string>

#include "engine/assets/texture.h"

namespace host {

class VideoDecoder {
 public:
  // Opens the file; on failure isOpen() is false and error() says why (no crash, nothing kept).
  explicit VideoDecoder(const std::string& path);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  bool isOpen() const { return open_; }
  const std::string& error() const { return error_; }
  int width() const;
  int height() const;
  // Seconds of the whole video (0 when the file does not say).
  double duration() const;

  // Decodes up to the picture shown at `seconds` from the start; times before the last picture
  // keep it (playing goes forward). Returns the picture (nullptr before the first one).
  std::shared_ptr<engine::Texture> pictureAt(double seconds);
  // The file has no more pictures.
  bool ended() const { return ended_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool open_ = false;
  bool ended_ = false;
  std::string error_;
};

}  // namespace host
