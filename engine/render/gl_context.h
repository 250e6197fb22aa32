#pragma once
// An OpenGL 3.3 core context without a window: EGL on Mesa's surfaceless platform, which needs no
// display and no GPU (Mesa's software rasteriser draws when there is none). The renderer draws
// into a framebuffer object of its own, so this context has no surface at all.
//
// One context per thread; it is made current on creation and stays current on the creating
// thread until destroyed.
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

  // "4.5 (Core Profile) Mesa 22.3.6, llvmpipe (LLVM 15.0.6, 256 bits)" and the like.
  std::string description() const;

 private:
  GlOffscreenContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace engine
