#include "host/window_screen.h"

#include "engine/core/log.h"
#include "engine/render/gl_context.h"
#include "engine/render/gl_renderer.h"

namespace host {

OffscreenScreen::OffscreenScreen() = default;

// The renderer's GPU objects go before the context they live in, and in that context.
OffscreenScreen::~OffscreenScreen() {
  if (context_) {
    try {
      context_->makeCurrent();
    } catch (const engine::GlUnavailable& e) {
      engine::Log::warning(std::string("Offscreen screen closed without its context: ") + e.what());
      renderer_.release();  // its names belong to a context that cannot be reached: leave them
    }
  }
  renderer_.reset();
  context_.reset();
}

void OffscreenScreen::setBackgroundSource(engine::GlRenderer::BackgroundSource source) {
  background_ = std::move(source);
  if (renderer_) renderer_->setBackgroundSource(background_);
}

std::shared_ptr<engine::Texture> OffscreenScreen::draw(const engine::Engine& engine) {
  if (!tried_) {
    tried_ = true;
    try {
      context_ = engine::GlOffscreenContext::create();
      renderer_ = std::make_unique<engine::GlRenderer>();
      renderer_->setBackgroundSource(background_);
    } catch (const engine::GlUnavailable& e) {
      renderer_.reset();
      context_.reset();
      reason_ = e.what();
      engine::Log::warning("No offscreen OpenGL, so no picture of the screen: " + reason_);
    }
  }
  if (!renderer_) return nullptr;
  // A window's frames may have made its own context current since the last capture.
  try {
    context_->makeCurrent();
  } catch (const engine::GlUnavailable& e) {
    engine::Log::warning(std::string("No picture of the screen: ") + e.what());
    return nullptr;
  }
  renderer_->render(engine);
  return renderer_->readFrame();
}

}  // namespace host
