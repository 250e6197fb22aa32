#pragma once
// The renderer: draws what the screen shows with OpenGL 3.3 core, the same code for a window and
// for an offscreen context (tests, captures, headless runs).
//
// A frame is drawn into a framebuffer of the renderer's own at the engine's screen size: the
// background (the camera picture when the host gives one, aspect-filled as gl_background.h says;
// a neutral grey otherwise), the meshes under the main camera (gl_meshes.h), the background's
// notice when it has one (a dark band with a line of text: a camera that stopped), then the UI in
// the drawing order of ui_layout.h: images (sprite, colour, fill), raw images and labels, each
// clipped by the masks above it (images with preserveAspect fitted whole into their rectangle).
// Hidden objects and disabled widgets are not drawn. A window shows the frame by present();
// captures read it back with readFrame().
//
// What it spares a software rasteriser: the camera picture is drawn opaque and nothing is
// cleared under it; the depth buffer is cleared (once, before anything is drawn) and tested only
// for scenes that can draw meshes; the UI's quads go through gl_quads.h (one buffer update, one
// draw call per run of one texture, quads wholly under opaque ones left out).
//
// Pictures go to the GPU once and again only when their version changes. A picture larger than
// the GPU's limit is scaled down to it (logged once per picture). Needs a current context on the
// calling thread for its whole life.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/assets/texture.h"
#include "engine/core/engine.h"
#include "engine/render/gl_background.h"
#include "engine/render/gl_meshes.h"
#include "engine/render/gl_quads.h"
#include "engine/render/gl_text.h"
#include "engine/ui/color.h"

namespace engine {

struct Rect;
class Image;
class RawImage;
class Label;

class GlRenderer {
 public:
  // The camera picture behind everything, std::nullopt for none (the neutral background). It is
  // asked at every render() and signature(), so it should be cheap: hand over a picture the host
  // already holds.
  using BackgroundSource = std::function<std::optional<BackgroundPicture>()>;
  // A picture over everything, nullptr for none.
  using OverlaySource = std::function<std::shared_ptr<Texture>()>;
  static constexpr Color kNeutralBackground{0.23f, 0.25f, 0.27f, 1};

  // Throws GlUnavailable when the context lacks what the renderer needs. `textureLimit` (when
  // above 0) lowers the largest picture side the GPU is given below the GPU's own limit.
  explicit GlRenderer(int textureLimit = 0);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  void setBackgroundSource(BackgroundSource source) { background_ = std::move(source); }
  // A picture over everything, fitted to the screen on black (a full-screen video); nullptr
  // from the source for none.
  void setOverlaySource(OverlaySource source) { overlay_ = std::move(source); }

  // Draws the engine's current scene at its screen size (nothing but the background without one).
  void render(const Engine& engine);
  // A fingerprint of everything render() would draw now (screen size, the background picture's
  // frame number, the meshes' placement and materials, every widget's rectangle, look and text).
  // Equal fingerprints draw equal frames, so a window can skip drawing while nothing changes: a
  // still camera costs nothing, a live one redraws at its frame rate.
  std::uint64_t signature(const Engine& engine) const;
  // Shows the last frame in the current context's window framebuffer of that size, scaled.
  void present(int windowWidth, int windowHeight);
  // The last frame as a picture the size of the screen, rows from the top.
  std::shared_ptr<Texture> readFrame();

  int maxTextureSize() const { return maxTextureSize_; }
  int frameWidth() const { return width_; }
  int frameHeight() const { return height_; }
  // Draw calls and quads of the last render's flat pictures (background, UI, overlay).
  int quadDrawCalls() const { return quads_->drawCalls(); }
  int drawnQuads() const { return quads_->drawnQuads(); }
  // Meshes drawn by the last render.
  int drawnMeshes() const { return meshes_->drawnMeshes(); }
  // Camera pictures copied to the GPU so far (one per new frame number).
  std::uint64_t backgroundUploads() const { return cameraPicture_->uploads(); }

 private:
  struct GpuTexture {
    unsigned id = 0;
    std::uint64_t version = 0;
    bool opaque = false;  // no translucent pixel
    std::weak_ptr<Texture> source;
  };

  void ensureFramebuffer(int width, int height);
  unsigned textureFor(const std::shared_ptr<Texture>& texture);
  const GpuTexture& gpuTexture(const std::shared_ptr<Texture>& texture);
  void upload(GpuTexture& gpu, const Texture& texture);
  // `texture` nullptr draws the quad in its colour alone.
  void addQuad(const ScreenQuad& quad, const std::shared_ptr<Texture>& texture, const Rect& clip);
  struct Background {
    unsigned texture;
    TextureWindow window;
  };
  std::optional<Background> background(const std::optional<BackgroundPicture>& picture);
  void drawBackground(const Background& background);
  void drawNotice(const std::string& notice);
  void drawImage(const Image& image, const Rect& rect, const Rect& clip);
  void drawRawImage(const RawImage& image, const Rect& rect, const Rect& clip);
  void drawLabel(const Label& label, const Rect& rect, const Rect& clip, float scale);
  void collectGarbage();

  void drawOverlay();
  BackgroundSource background_;
  OverlaySource overlay_;
  int maxTextureSize_ = 0;
  int maxFrameSide_ = 0;
  int width_ = 0, height_ = 0;
  unsigned framebuffer_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
  unsigned whiteTexture_ = 0;
  std::unique_ptr<GlQuadBatch> quads_;
  std::map<const Texture*, GpuTexture> textures_;
  std::unique_ptr<TextRasterizer> text_;
  std::unique_ptr<GlMeshPass> meshes_;
  std::unique_ptr<GlBackground> cameraPicture_;
  std::uint64_t frames_ = 0;
};

}  // namespace engine
