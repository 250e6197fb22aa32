/*
 * Keeps one texture filled with the latest camera picture and works out which part of it covers
 * the screen. texture() turns malformed pictures away, hands back the held texture when the
 * picture matches the last upload, and otherwise copies it, thinned first when a side exceeds the
 * limit. Both ways end in upload(), which lets allocate() fit the storage before any rows are
 * copied.
 */
#include "engine/render/gl_background.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <string>

#include "engine/core/log.h"

namespace engine {

namespace {

using Format = BackgroundPicture::Format;

int bytesPerPixel(Format format) {
  switch (format) {
    case Format::Bgr:
      return 3;
    case Format::Rgba:
      return 4;
    case Format::Grey:
      break;
  }
  return 1;
}

// How OpenGL stores and reads each format: BGR rows are read as BGR, grey as one red channel
// shown on all three colours.
struct GlFormat {
  GLint internal;
  GLenum format;
  GLint swizzle[4];
};

GlFormat glFormatOf(Format format) {
  switch (format) {
    case Format::Bgr:
      return {GL_RGB8, GL_BGR, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case Format::Rgba:
      return {GL_RGBA8, GL_RGBA, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    case Format::Grey:
      break;
  }
  return {GL_R8, GL_RED, {GL_RED, GL_RED, GL_RED, GL_ONE}};
}

bool samePicture(const BackgroundPicture& a, const BackgroundPicture& b) {
  // Pixels are compared by address, not content, so a source that refills one buffer has to change
  // the number. Notice and owner are left out: a new text alone causes no upload.
  return a.number == b.number && a.pixels == b.pixels && a.width == b.width &&
         a.height == b.height && a.stride == b.stride && a.format == b.format;
}

bool wellFormed(const BackgroundPicture& p) {
  // The least stride is the packed row: 640 Bgr pixels need 1920 bytes.
  return p.pixels && p.width > 0 && p.height > 0 &&
         p.stride >= static_cast<std::size_t>(p.width) * bytesPerPixel(p.format);
}

}  // namespace

TextureWindow aspectFill(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight) {
  TextureWindow w{0, 1, 1, 0};  // the picture's rows go from the top, the screen's from the bottom
  // With an empty size the whole picture is used, which also keeps zero out of the divisions
  // below.
  if (pictureWidth <= 0 || pictureHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return w;
  const double screenAspect = static_cast<double>(screenWidth) / screenHeight;
  const double pictureAspect = static_cast<double>(pictureWidth) / pictureHeight;
  if (pictureAspect > screenAspect) {
    // Wider than the screen: the full height, the middle of the width.
    const auto cut = static_cast<float>((1 - screenAspect / pictureAspect) / 2);
    // A 16:9 picture on a 4:3 screen: cut = (1 - 1.333 / 1.778) / 2 = 0.125, so u runs from 0.125
    // to 0.875.
    w.u0 = cut;
    w.u1 = 1 - cut;
  } else {
    const auto cut = static_cast<float>((1 - pictureAspect / screenAspect) / 2);
    // v1 belongs to the screen's top and v = 0 is the picture's top row, so v1 takes the small
    // value. Equal proportions also come here, with a cut of 0.
    w.v1 = cut;
    w.v0 = 1 - cut;
  }
  return w;
}

// A limit of at least 1 keeps the thinning factor above zero and the clamp ranges in
// uploadThinned() valid.
GlBackground::GlBackground(int maxTextureSize) : maxTextureSize_(std::max(maxTextureSize, 1)) {}

GlBackground::~GlBackground() {
  if (id_) glDeleteTextures(1, &id_);
}

unsigned GlBackground::texture(const BackgroundPicture& picture) {
  if (!wellFormed(picture)) {
    if (!malformedLogged_)
      Log::warning("Camera picture not drawn: " + std::to_string(picture.width) + "x" +
                   std::to_string(picture.height) + " pixels with " +
                   std::to_string(picture.stride) + " bytes a row is no picture");
    malformedLogged_ = true;
    return 0;
  }
  if (!held_ || !samePicture(*held_, picture)) {
    if (picture.width > maxTextureSize_ || picture.height > maxTextureSize_)
      uploadThinned(picture);
    else
      upload(picture);
    // The caller's picture is recorded, not the thinned copy, so an oversized picture shown again
    // also matches and is not thinned twice. The address left in held_ is only compared, never
    // read.
    held_ = picture;
    held_->owner = nullptr;  // the texture has its own copy
    ++uploads_;
  }
  return id_;
}

void GlBackground::allocate(int width, int height, Format format) {
  if (id_ && width == width_ && height == height_ && format == format_) return;
  // The name is made once. A new size or format replaces the storage behind it, so the id stays
  // the same.
  if (!id_) glGenTextures(1, &id_);
  const GlFormat gl = glFormatOf(format);
  glBindTexture(GL_TEXTURE_2D, id_);
  glTexImage2D(GL_TEXTURE_2D, 0, gl.internal, width, height, 0, gl.format, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
  // Only level 0 exists. The default minifying filter expects mipmaps, and without them the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  width_ = width;
  height_ = height;
  format_ = format;
}

void GlBackground::upload(const BackgroundPicture& p) {
  allocate(p.width, p.height, p.format);
  const GlFormat gl = glFormatOf(p.format);
  const int bpp = bytesPerPixel(p.format);
  glBindTexture(GL_TEXTURE_2D, id_);
  // Rows may start at any byte: with the default alignment of 4, packed 9-byte rows would be read
  // 12 bytes apart.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The row length counts whole pixels: a Bgr stride of 1920 is 640 pixels, while 1922 is no
  // multiple of 3 and takes the loop.
  if (p.stride % bpp == 0) {
    // The rows as they are, their padding skipped by the row length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(p.stride / bpp));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.width, p.height, gl.format, GL_UNSIGNED_BYTE,
                    p.pixels);
    // The row length is context state, and left set it would skew later uploads of other textures.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else {
    // A row step OpenGL cannot express in pixels: one row at a time.
    for (int y = 0; y < p.height; ++y)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, p.width, 1, gl.format, GL_UNSIGNED_BYTE,
                      p.pixels + static_cast<std::size_t>(y) * p.stride);
  }
}

void GlBackground::uploadThinned(const BackgroundPicture& p) {
  const double factor = static_cast<double>(maxTextureSize_) / std::max(p.width, p.height);
  // One factor for both sides keeps the proportions: with a limit of 4096, 8192 × 4096 becomes
  // 4096 × 2048. The lower bound saves a very thin side from truncating to 0.
  const int w = std::clamp(static_cast<int>(p.width * factor), 1, maxTextureSize_);
  const int h = std::clamp(static_cast<int>(p.height * factor), 1, maxTextureSize_);
  if (!thinnedLogged_)
    Log::warning("Camera picture of " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                 " pixels is beyond the GPU's limit of " + std::to_string(maxTextureSize_) +
                 "; drawn at " + std::to_string(w) + "x" + std::to_string(h));
  thinnedLogged_ = true;
  const int bpp = bytesPerPixel(p.format);
  thinned_.resize(static_cast<std::size_t>(w) * h * bpp);
  for (int y = 0; y < h; ++y) {
    // Takes the nearest earlier source row without averaging: at factor 0.5, row 3 reads source
    // row 6. The minimum keeps rounding from stepping past the last row.
    const std::uint8_t* row =
        p.pixels +
        static_cast<std::size_t>(std::min(p.height - 1, static_cast<int>(y / factor))) * p.stride;
    for (int x = 0; x < w; ++x) {
      const int sx = std::min(p.width - 1, static_cast<int>(x / factor));
      std::copy_n(row + static_cast<std::size_t>(sx) * bpp, bpp,
                  &thinned_[(static_cast<std::size_t>(y) * w + x) * bpp]);
    }
  }
  // The copy's rows are packed, so upload() sends them in a single call.
  BackgroundPicture tight = p;
  tight.pixels = thinned_.data();
  tight.width = w;
  tight.height = h;
  tight.stride = static_cast<std::size_t>(w) * bpp;
  upload(tight);
}

}  // namespace engine
