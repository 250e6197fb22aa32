#pragma once
// The camera picture behind the scene, as a phone's AR view shows it: the picture covers the
// whole screen, centred, cut on the side that is too long for the screen's proportions and never
// stretched (aspect-fill).
//
// The renderer does not know where pictures come from: a host hands it BackgroundPictures (plain
// pixels with a frame number) through GlRenderer::setBackgroundSource. The GPU copy is one
// texture allocated once per picture size and format; each new frame number is copied into it
// with glTexSubImage2D straight from the caller's rows (BGR and grey included: OpenGL reads them
// as they are, no conversion on the CPU), and a picture whose number was already uploaded costs
// nothing. A picture beyond the GPU's texture limit is thinned on the CPU to fit (logged once);
// a malformed one (no pixels, a size below 1, rows shorter than the width) is not drawn
// (logged once). Needs the renderer's current context on the calling thread for its whole life.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct BackgroundPicture {
  enum class Format { Bgr, Rgba, Grey };  // 3, 4 and 1 bytes a pixel

  const std::uint8_t* pixels = nullptr;  // the top row first
  int width = 0, height = 0;
  std::size_t stride = 0;  // bytes from the start of one row to the next
  Format format = Format::Bgr;
  // A new number for every new picture of the source (camera frames count 1, 2, 3 …): the
  // texture is refreshed when it changes (or the pixels' address, size or format does) and only
  // then.
  std::uint64_t number = 0;
  // Keeps `pixels` alive for as long as the picture is held.
  std::shared_ptr<const void> owner;
  // A line of text across the camera's view, over the picture and the 3D content and under the
  // screen's widgets (a camera that stopped says so); empty for none. A notice without pixels
  // is drawn on the neutral background.
  std::string notice;
};

// Texture coordinates of the screen's bottom-left (u0, v0) and top-right (u1, v1) corners, with
// v = 0 at the picture's top row.
struct TextureWindow {
  float u0, v0, u1, v1;
};

// The centred part of a picture with the screen's proportions: the whole of its shorter side.
TextureWindow aspectFill(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight);

class GlBackground {
 public:
  explicit GlBackground(int maxTextureSize);
  ~GlBackground();
  GlBackground(const GlBackground&) = delete;
  GlBackground& operator=(const GlBackground&) = delete;

  // The texture holding `picture`, refreshed when it is another picture than the last upload's
  // (see BackgroundPicture::number); 0 for a picture that cannot be drawn.
  unsigned texture(const BackgroundPicture& picture);
  // Frames copied to the GPU so far.
  std::uint64_t uploads() const { return uploads_; }

 private:
  void allocate(int width, int height, BackgroundPicture::Format format);
  void upload(const BackgroundPicture& picture);
  void uploadThinned(const BackgroundPicture& picture);

  int maxTextureSize_;
  unsigned id_ = 0;
  int width_ = 0, height_ = 0;  // of the GPU texture
  BackgroundPicture::Format format_ = BackgroundPicture::Format::Bgr;
  // What the texture holds: the last upload's picture (its pixels are not kept).
  std::optional<BackgroundPicture> held_;
  std::uint64_t uploads_ = 0;
  bool malformedLogged_ = false, thinnedLogged_ = false;
  std::vector<std::uint8_t> thinned_;
};

}  // namespace engine
