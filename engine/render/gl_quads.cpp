#include "engine/render/gl_quads.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/gl_program.h"

namespace engine {

namespace {

// Position in screen pixels, texture coordinates, the quad's own 0…1 coordinates for the radial
// fill, its colour and fill amount (the same at every corner, so not interpolated).
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec2 local;
layout(location = 3) in vec4 color;
layout(location = 4) in float fill;
uniform vec2 screen;
out vec2 vUv;
out vec2 vLocal;
flat out vec4 vColor;
flat out float vFill;
void main() {
  vUv = uv;
  vLocal = local;
  vColor = color;
  vFill = fill;
  gl_Position = vec4(position / screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Two fragment programs: a software rasteriser runs both sides of a branch on every pixel, so
// the radial fill's arithmetic lives in a program of its own, used only by quads with a sweep.
constexpr const char* kPlainFragmentShader = R"(#version 330 core
in vec2 vUv;
flat in vec4 vColor;
uniform sampler2D picture;
out vec4 outColor;
void main() {
  outColor = texture(picture, vUv) * vColor;
}
)";

constexpr const char* kFilledFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec2 vLocal;
flat in vec4 vColor;
flat in float vFill;
uniform sampler2D picture;
out vec4 outColor;
const float kTurn = 6.28318530718;
void main() {
  vec2 d = vLocal - vec2(0.5);
  float angle = atan(d.x, d.y);
  if (angle < 0.0) angle += kTurn;
  if (angle > vFill * kTurn) discard;
  outColor = texture(picture, vUv) * vColor;
}
)";

// Occluders looked at per flush: the largest opaque quads, enough for a screen's sheets and
// panels while a UI of thousands of small quads stays linear.
constexpr std::size_t kMaxOccluders = 32;

float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

}  // namespace

GlQuadBatch::GlQuadBatch() {
  programs_[0].id = buildGlProgram(kVertexShader, kPlainFragmentShader);
  programs_[1].id = buildGlProgram(kVertexShader, kFilledFragmentShader);
  for (Program& p : programs_) {
    p.uScreen = glGetUniformLocation(p.id, "screen");
    p.uTexture = glGetUniformLocation(p.id, "picture");
  }
  glGenVertexArrays(1, &vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  const GLsizei stride = sizeof(Vertex);
  const struct {
    GLint size;
    std::size_t offset;
  } attributes[] = {{2, offsetof(Vertex, x)},
                    {2, offsetof(Vertex, u)},
                    {2, offsetof(Vertex, localX)},
                    {4, offsetof(Vertex, r)},
                    {1, offsetof(Vertex, fill)}};
  for (GLuint i = 0; i < 5; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, attributes[i].size, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(attributes[i].offset));
  }
  glBindVertexArray(0);
}

GlQuadBatch::~GlQuadBatch() {
  glDeleteBuffers(1, &vertexBuffer_);
  glDeleteVertexArrays(1, &vertexArray_);
  for (Program& p : programs_) glDeleteProgram(p.id);
}

void GlQuadBatch::begin(int width, int height) {
  width_ = static_cast<float>(std::max(width, 1));
  height_ = static_cast<float>(std::max(height, 1));
  items_.clear();
  quadVertices_.clear();
  drawCalls_ = 0;
  drawnQuads_ = 0;
}

void GlQuadBatch::add(const ScreenQuad& q, unsigned texture, bool opaqueTexture) {
  add(q, texture, opaqueTexture, Rect{0, 0, width_, height_});
}

void GlQuadBatch::add(const ScreenQuad& q, unsigned texture, bool opaqueTexture, const Rect& clip) {
  if (!(q.w > 0) || !(q.h > 0) || !(q.color.a > 0) || !(q.fill > 0)) return;
  // The clip as the scissor test would take it: whole pixels, its corner rounded down.
  const float cx0 = std::floor(clip.x), cy0 = std::floor(clip.y);
  const float cx1 = cx0 + std::ceil(clip.width), cy1 = cy0 + std::ceil(clip.height);
  const float x0 = std::max(q.x, cx0), x1 = std::min(q.x + q.w, cx1);
  const float y0 = std::max(q.y, cy0), y1 = std::min(q.y + q.h, cy1);
  if (!(x1 > x0) || !(y1 > y0)) return;
  // Texture and fill coordinates are linear across the quad: cut them where the quad is cut.
  const float tx0 = (x0 - q.x) / q.w, tx1 = (x1 - q.x) / q.w;
  const float ty0 = (y0 - q.y) / q.h, ty1 = (y1 - q.y) / q.h;
  const float u0 = lerp(q.u0, q.u1, tx0), u1 = lerp(q.u0, q.u1, tx1);
  const float v0 = lerp(q.v0, q.v1, ty0), v1 = lerp(q.v0, q.v1, ty1);
  const Color c = q.color;
  const float fill = std::min(q.fill, 1.0f);
  quadVertices_.push_back({x0, y0, u0, v0, tx0, ty0, c.r, c.g, c.b, c.a, fill});
  quadVertices_.push_back({x1, y0, u1, v0, tx1, ty0, c.r, c.g, c.b, c.a, fill});
  quadVertices_.push_back({x1, y1, u1, v1, tx1, ty1, c.r, c.g, c.b, c.a, fill});
  quadVertices_.push_back({x0, y1, u0, v1, tx0, ty1, c.r, c.g, c.b, c.a, fill});
  items_.push_back({x0, y0, x1, y1, texture, opaqueTexture && c.a >= 1 && fill >= 1, fill < 1});
}

void GlQuadBatch::flush() {
  if (items_.empty()) return;
  // The occluders: opaque quads, the largest first when there are many.
  std::vector<std::size_t> occluders;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].opaque) occluders.push_back(i);
  const auto area = [this](std::size_t i) {
    const Item& t = items_[i];
    return (t.x1 - t.x0) * (t.y1 - t.y0);
  };
  if (occluders.size() > kMaxOccluders) {
    std::nth_element(occluders.begin(), occluders.begin() + kMaxOccluders, occluders.end(),
                     [&](std::size_t a, std::size_t b) { return area(a) > area(b); });
    occluders.resize(kMaxOccluders);
  }
  const auto covered = [&](std::size_t i) {
    const Item& t = items_[i];
    for (std::size_t j : occluders) {
      const Item& o = items_[j];
      if (j > i && o.x0 <= t.x0 && o.y0 <= t.y0 && o.x1 >= t.x1 && o.y1 >= t.y1) return true;
    }
    return false;
  };

  // Two triangles per quad, one run per change of texture or program.
  struct Run {
    unsigned texture;
    bool filled;
    GLint first;
    GLsizei count;
  };
  std::vector<Run> runs;
  stream_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (covered(i)) continue;
    const Vertex* v = &quadVertices_[i * 4];
    const GLint first = static_cast<GLint>(stream_.size());
    stream_.insert(stream_.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    const Item& item = items_[i];
    if (!runs.empty() && runs.back().texture == item.texture && runs.back().filled == item.filled)
      runs.back().count += 6;
    else
      runs.push_back({item.texture, item.filled, first, 6});
  }
  items_.clear();
  quadVertices_.clear();
  drawnQuads_ += static_cast<int>(stream_.size() / 6);
  if (runs.empty()) return;

  for (const Program& p : programs_) {
    glUseProgram(p.id);
    glUniform2f(p.uScreen, width_, height_);
    glUniform1i(p.uTexture, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  const std::size_t bytes = stream_.size() * sizeof(Vertex);
  // A fresh store each flush (the driver need not wait for the last draw's reads), grown only.
  bufferBytes_ = std::max(bufferBytes_, bytes);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferBytes_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), stream_.data());
  int program = -1;
  for (const Run& run : runs) {
    if (const int wanted = run.filled ? 1 : 0; wanted != program) {
      program = wanted;
      glUseProgram(programs_[program].id);
    }
    glBindTexture(GL_TEXTURE_2D, run.texture);
    glDrawArrays(GL_TRIANGLES, run.first, run.count);
    ++drawCalls_;
  }
  glBindVertexArray(0);
}

}  // namespace engine
