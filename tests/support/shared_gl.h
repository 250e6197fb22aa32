#pragma once
// One offscreen OpenGL context and renderer for a whole test program: creating them is the slow
// part, and a program's GL tests draw one after the other on its main thread. The renderer goes
// before the context at exit (members are destroyed in reverse order).
#include <memory>

#include "engine/render/gl_context.h"
#include "engine/render/gl_renderer.h"

namespace testsupport {

struct SharedGl {
  std::unique_ptr<engine::GlOffscreenContext> context;
  std::unique_ptr<engine::GlRenderer> renderer;

  static SharedGl& get() {
    static SharedGl gl = [] {
      SharedGl g;
      g.context = engine::GlOffscreenContext::create();
      g.renderer = std::make_unique<engine::GlRenderer>();
      return g;
    }();
    return gl;
  }
};

}  // namespace testsupport
