#pragma once
// An OpenGL 3.3 core context without a window: EGL on Mesa's surfaceless platform, which needs no
// display and no GPU (Mesa's software rasteriser draws when there is none). The renderer draws
// into a framebuffer object of its own, so this context has no surface at all.
//
// A context is made current on creation. A thread that also draws in another context (the
// window's, another offscreen one) calls makeCurrent() before drawing in this one again: GL calls
// go to whichever context is current, so a renderer drawing in the wrong one reads and overwrites
// that context's textures and buffers under its own names.
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

// OpenGL cannot be used here: the message names what is missing (no EGL display, no 3.3 core
// context, a shader that does not build).
class GlUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GlOffscreenContext {
 public:
  // Throws GlUnavailable when no surfaceless EGL display or 3.3 core context can be had.
  static std::unique_ptr<GlOffscreenContext> create();
  ~GlOffscreenContext();
  GlOffscreenContext(const GlOffscreenContext&) = delete;
  GlOffscreenContext& operator=(const GlOffscreenContext&) = delete;

  // Makes this context current on the calling thread (no-op when it already is). Throws
  // GlUnavailable when EGL refuses.
  void makeCurrent();

  // "4.5 (Core Profile) Mesa 22.3.6, llvmpipe (LLVM 15.0.6, 256 bits)" and the like.
  std::string description() const;

 private:
  GlOffscreenContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace engine
