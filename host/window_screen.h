#pragma once
// The screen of a headless run: the renderer on an offscreen OpenGL context (EGL, no display),
// made on first use, so a run that never looks at the screen never needs OpenGL. Without OpenGL
// the screen gives no picture, and says why once.
#include <memory>
#include <string>

#include "engine/assets/texture.h"
#include "engine/core/engine.h"
#include "engine/render/gl_renderer.h"

namespace engine {
class GlOffscreenContext;
}  // namespace engine

namespace host {

class OffscreenScreen {
 public:
  OffscreenScreen();
  ~OffscreenScreen();

  // The engine's scene as it is now, at the engine's screen size; nullptr without OpenGL.
  std::shared_ptr<engine::Texture> draw(const engine::Engine& engine);
  // The camera picture behind the scene (the renderer's hook), kept for the renderer made on
  // first use.
  void setBackgroundSource(engine::GlRenderer::BackgroundSource source);
  // Why there is no OpenGL ("" while there is, or before the first draw).
  const std::string& unavailableReason() const { return reason_; }

 private:
  std::unique_ptr<engine::GlOffscreenContext> context_;
  std::unique_ptr<engine::GlRenderer> renderer_;
  engine::GlRenderer::BackgroundSource background_;
  bool tried_ = false;
  std::string reason_;
};

}  // namespace host
