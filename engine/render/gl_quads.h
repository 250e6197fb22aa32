#pragma once
// Screen-aligned quads of a frame, streamed to the GPU in one buffer and drawn in as few calls as
// their order allows: quads are added in drawing order and every run of neighbours with the same
// texture is one draw (the colour and the radial fill go with the vertices, not in uniforms, so
// they do not split a run; a quad with a radial fill sweep does, as it has a program of its own).
// flush() uploads what was added in one buffer update and draws it with
// the blending state the caller has set.
//
// Clipping happens here on the CPU, not with the scissor test (which would end a run at every
// clip change): each quad is cut to its clip rectangle snapped outward to whole pixels, the
// texture and fill coordinates cut with it, which covers exactly the pixels the scissor test
// would keep. Quads with nothing left, no area or no opacity are dropped.
//
// A quad wholly inside a later opaque one (opaque colour on an opaque texture, no fill sweep)
// within the same flush cannot be seen and is dropped too.
//
// Needs the renderer's current context on the calling thread for its whole life.
#include <cstddef>
#include <vector>

#include "engine/assets/rect.h"
#include "engine/ui/color.h"

namespace engine {

struct ScreenQuad {
  float x, y, w, h;      // screen pixels, origin bottom left
  float u0, v0, u1, v1;  // texture coordinates of the bottom-left and top-right corners
  Color color;
  float fill = 1;  // radial fill, clockwise from the top; 1 draws all
};

class GlQuadBatch {
 public:
  GlQuadBatch();
  ~GlQuadBatch();
  GlQuadBatch(const GlQuadBatch&) = delete;
  GlQuadBatch& operator=(const GlQuadBatch&) = delete;

  // Binds the quads' program and vertex array for a frame of `width` × `height` pixels.
  void begin(int width, int height);
  // Adds `quad` with `texture`, cut to `clip` (screen pixels). `opaqueTexture` says the texture
  // has no translucent texel (it lets the quad hide the ones below it).
  void add(const ScreenQuad& quad, unsigned texture, bool opaqueTexture, const Rect& clip);
  // Adds `quad` uncut (the whole frame's clip).
  void add(const ScreenQuad& quad, unsigned texture, bool opaqueTexture);
  // Uploads and draws what was added since the last flush, then forgets it.
  void flush();
  // Draw calls made and quads drawn by the flushes since begin() (tests, benchmarks).
  int drawCalls() const { return drawCalls_; }
  int drawnQuads() const { return drawnQuads_; }

 private:
  struct Vertex {
    float x, y, u, v, localX, localY;
    float r, g, b, a;
    float fill;
  };
  struct Item {
    float x0, y0, x1, y1;  // the cut rectangle
    unsigned texture;
    bool opaque;
    bool filled;  // a radial sweep: drawn with the fill program
  };
  struct Program {
    unsigned id = 0;
    int uScreen = -1, uTexture = -1;
  };

  Program programs_[2];  // plain, filled
  unsigned vertexArray_ = 0, vertexBuffer_ = 0;
  float width_ = 1, height_ = 1;
  std::vector<Item> items_;
  std::vector<Vertex> quadVertices_;  // four corners per item, in item order
  std::vector<Vertex> stream_;        // six vertices per drawn item
  std::size_t bufferBytes_ = 0;
  int drawCalls_ = 0, drawnQuads_ = 0;
};

}  // namespace engine
