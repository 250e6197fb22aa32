// One frame of the scan screen on the renderer against a minimal OpenGL program drawing the same
// things: the camera picture (a new 640×480 BGR frame every frame, as a webcam gives it, copied
// into its texture with glTexSubImage2D and drawn aspect-filled, opaque), a 50,000-triangle
// textured model on the target and the scan screen's UI quads with the same pictures (the
// walkthrough already seen, the loader and the message shown). Both end every frame with
// glFinish, on the same context, at 540×960 (the window's default) and 1280×720. Mesa's software
// rasteriser runs with LP_NUM_THREADS=2 and the process is held to two cores, as on a small laptop
// without a GPU.
//
// What each side does every frame. The renderer: lays the UI out, streams all its quads in one
// buffer and draws one call per run of quads with the same texture, leaves out quads wholly
// under a later opaque one, draws the camera picture without blending and without a clear, the
// model with depth test and its light. The minimal program: its quad list made once at set-up
// (the same rectangles and pictures, the same hidden quads left out), its camera quad made once,
// a uniform and a draw per quad, the camera picture and the model unblended, no light.
//
// Also: capturing a 1080×1920 frame to JPEG against libjpeg-turbo's own encode of the same
// pixels at its best (output buffer allocated once, as the capture does), twice: the encode alone,
// and the whole capture (encode, then the file replaced atomically) against that encode followed
// by the plainest correct write of the same bytes (open, write, close). For information, the
// app's capture of the scan screen the renderer drew at 1080×1920 (its read-back included) against
// a plain glReadPixels into one buffer, encoded from the bottom row up, written plainly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

extern "C" {
#include <jpeglib.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/photo_picture.h"
#include "bench/support/ratios.h"
#include "engine/assets/sprite.h"
#include "engine/device/capture_encoding.h"
#include "engine/device/recording_device_services.h"
#include "engine/math/transform.h"
#include "engine/render/camera.h"
#include "engine/render/gl_context.h"
#include "engine/render/gl_program.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_text.h"
#include "engine/render/mesh_renderer.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/ui_layout.h"
#include "scenes/ar_scanning_scene.h"

namespace {

constexpr int kGrid = 158;  // 158 × 158 quads = 49,928 triangles
constexpr int kCameraWidth = 640, kCameraHeight = 480;

// A photo-like camera frame in BGR byte order; `shift` makes the two frames differ.
std::vector<std::uint8_t> cameraFrame(int shift) {
  const engine::Texture photo = fairbench::photoPicture(kCameraWidth);
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(kCameraWidth) * kCameraHeight * 3);
  for (std::size_t i = 0; i < bgr.size() / 3; ++i)
    for (int c = 0; c < 3; ++c)
      bgr[i * 3 + c] = static_cast<std::uint8_t>(photo.pixels()[i * 4 + 2 - c] + shift * 7);
  return bgr;
}

// A gently curved sheet of kGrid² quads, uv over the whole picture.
std::shared_ptr<engine::Mesh> modelMesh() {
  auto mesh = std::make_shared<engine::Mesh>("Model");
  for (int y = 0; y <= kGrid; ++y)
    for (int x = 0; x <= kGrid; ++x) {
      const float u = static_cast<float>(x) / kGrid, v = static_cast<float>(y) / kGrid;
      mesh->positions.push_back(
          {u - 0.5f, 0.5f - v, 0.1f * std::sin(u * 6.28f) * std::cos(v * 6.28f)});
      mesh->normals.push_back({0, 0, 1});
      mesh->uv0.push_back({u, v});
    }
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      const auto i = static_cast<std::uint32_t>(y * (kGrid + 1) + x);
      const auto below = i + kGrid + 1;
      mesh->indices.insert(mesh->indices.end(), {i, i + 1, below + 1, i, below + 1, below});
    }
  mesh->recalculateBounds();
  return mesh;
}

struct World {
  std::unique_ptr<engine::GlOffscreenContext> context;
  std::unique_ptr<engine::GlRenderer> renderer;
  std::string installDir;
  std::unique_ptr<engine::Runtime> runtime;
  // Two camera frames, 640×480 BGR as OpenCV gives them, shown in turn with a new frame number
  // every frame: each frame is copied to the GPU.
  std::vector<std::uint8_t> cameraFrames[2];
  std::uint64_t cameraNumber = 0;
  std::shared_ptr<engine::Texture> modelTexture;
  std::shared_ptr<engine::Mesh> mesh;

  static World& get() {
    static World w = [] {
      World world;
      world.context = engine::GlOffscreenContext::create();
      world.renderer = std::make_unique<engine::GlRenderer>();
      world.installDir = (std::filesystem::temp_directory_path() / "bench_render_install").string();
      world.runtime = std::make_unique<engine::Runtime>(world.installDir);
      world.runtime->registerScene(0, "AR scanning", [](engine::Scene& s) {
        scenes::buildArScanningScene(s, scenes::AppConfig{});
      });
      engine::Scene& scene = world.runtime->loadSceneNow(0);
      world.runtime->frame();
      for (int i = 0; i < 2; ++i) world.cameraFrames[i] = cameraFrame(i);
      world.modelTexture = std::make_shared<engine::Texture>(fairbench::photoPicture(1024));
      world.mesh = modelMesh();
      // The model on the tracked target, and the scan screen with its hint and indicators.
      engine::GameObject* target = scene.findIncludingHidden("CloudTarget");
      engine::GameObject& model = scene.createObject("benchModel", target);
      auto& renderer = model.addComponent<engine::MeshRenderer>();
      renderer.setMesh(world.mesh);
      renderer.material()->setMainTexture(world.modelTexture);
      for (const char* shown : {"loaderWaiting", "MessageGO"})
        scene.findIncludingHidden(shown)->setActive(true);
      // The walkthrough already seen (its opaque screen would cover everything else).
      scene.findIncludingHidden("walkTrought")->setActive(false);
      world.renderer->setBackgroundSource([&world] {
        return engine::BackgroundPicture{
            .pixels = world.cameraFrames[world.cameraNumber % 2].data(),
            .width = kCameraWidth,
            .height = kCameraHeight,
            .stride = kCameraWidth * 3,
            .format = engine::BackgroundPicture::Format::Bgr,
            .number = world.cameraNumber,
            .owner = nullptr,
            .notice = {}};
      });
      return world;
    }();
    return w;
  }
};

// The CPU time of the whole process (the rasteriser's threads with it), in milliseconds.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Beside the wall time of a frame: the CPU all threads spent on it, which a loaded machine
// changes less than the wall time.
void countProcessCpu(benchmark::State& state, double startMs) {
  state.counters["cpu_all_ms"] =
      benchmark::Counter(processCpuMs() - startMs, benchmark::Counter::kAvgIterations);
}

void BM_RendererFrame(benchmark::State& state, int width, int height) {
  World& w = World::get();
  w.runtime->setScreen({width, height});
  const std::uint64_t uploads = w.renderer->backgroundUploads();
  const double cpu = processCpuMs();
  for (auto _ : state) {
    ++w.cameraNumber;  // the camera gave a new frame
    w.renderer->render(*w.runtime);
    glFinish();
  }
  countProcessCpu(state, cpu);
  state.counters["meshes"] = w.renderer->drawnMeshes();
  state.counters["quads"] = w.renderer->drawnQuads();
  state.counters["quad_draws"] = w.renderer->quadDrawCalls();
  state.counters["camera_uploads_per_frame"] =
      static_cast<double>(w.renderer->backgroundUploads() - uploads) /
      static_cast<double>(state.iterations());
}

// --- the minimal program: its own two shaders, buffers made once, one draw per thing ---

constexpr const char* kQuadVertex = R"(#version 330 core
layout(location = 0) in vec2 p; layout(location = 1) in vec2 uv; uniform vec4 rect; uniform vec2 screen;
out vec2 vUv; void main() { vUv = uv; gl_Position = vec4((rect.xy + p * rect.zw) / screen * 2.0 - 1.0, 0, 1); })";
constexpr const char* kQuadFragment = R"(#version 330 core
in vec2 vUv; uniform sampler2D t; uniform vec4 color; out vec4 o; void main() { o = texture(t, vUv) * color; })";
constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 p; layout(location = 1) in vec3 n; layout(location = 2) in vec2 uv;
uniform mat4 mvp; out vec2 vUv; void main() { vUv = uv; gl_Position = mvp * vec4(p, 1); })";
constexpr const char* kMeshFragment = R"(#version 330 core
in vec2 vUv; uniform sampler2D t; out vec4 o; void main() { o = texture(t, vUv); })";

GLuint texture(const engine::Texture& t) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               t.pixels().data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return id;
}

// A vertex array of six corners (two triangles), each a position and a texture coordinate.
void quadVertices(const float (&corners)[24], GLuint& vao, GLuint& vbo) {
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
  glBindVertexArray(0);
}

struct Minimal {
  GLuint fbo = 0, color = 0, depth = 0, quadProgram = 0, meshProgram = 0;
  GLuint quadVao = 0, quadVbo = 0, meshVao = 0, meshVbo = 0, meshIbo = 0;
  GLuint cameraVao = 0, cameraVbo = 0;
  GLuint cameraTexture = 0, modelTexture = 0, white = 0;
  GLsizei indexCount = 0;
  struct Quad {
    engine::Rect rect;
    GLuint texture;
    engine::Color color;
    bool opaque = false;
  };
  std::vector<Quad> quads;
  std::vector<GLuint> owned;
  int width = 0, height = 0;

  Minimal(World& w, int screenWidth, int screenHeight) : width(screenWidth), height(screenHeight) {
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    quadProgram = engine::buildGlProgram(kQuadVertex, kQuadFragment);
    meshProgram = engine::buildGlProgram(kMeshVertex, kMeshFragment);
    const float unit[] = {0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0};
    quadVertices(unit, quadVao, quadVbo);
    const engine::Mesh& m = *w.mesh;
    std::vector<float> v;
    for (std::size_t i = 0; i < m.positions.size(); ++i)
      v.insert(v.end(), {m.positions[i].x, m.positions[i].y, m.positions[i].z, 0, 0, 1, m.uv0[i].x,
                         m.uv0[i].y});
    glGenVertexArrays(1, &meshVao);
    glBindVertexArray(meshVao);
    glGenBuffers(1, &meshVbo);
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * 4), v.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &meshIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * 4),
                 m.indices.data(), GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
    glBindVertexArray(0);
    indexCount = static_cast<GLsizei>(m.indices.size());
    // The camera texture allocated once; its quad covers the screen with the picture's centred
    // part of the screen's proportions, made once.
    glGenTextures(1, &cameraTexture);
    glBindTexture(GL_TEXTURE_2D, cameraTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kCameraWidth, kCameraHeight, 0, GL_BGR,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const engine::TextureWindow f = engine::aspectFill(kCameraWidth, kCameraHeight, width, height);
    const float camera[] = {0, 0, f.u0, f.v0, 1, 0, f.u1, f.v0, 1, 1, f.u1, f.v1,
                            0, 0, f.u0, f.v0, 1, 1, f.u1, f.v1, 0, 1, f.u0, f.v1};
    quadVertices(camera, cameraVao, cameraVbo);
    modelTexture = texture(*w.modelTexture);
    white = texture(*engine::Texture::create(1, 1));
    {
      auto t = engine::Texture::create(1, 1);
      t->fill({255, 255, 255, 255});
      glDeleteTextures(1, &white);
      white = texture(*t);
    }
    // The same quads the renderer draws, with pictures of the same sizes.
    const engine::UiLayout layout({width, height});
    engine::TextRasterizer text;
    for (const engine::UiNode& node : layout.drawOrder(*w.runtime->scene())) {
      const auto& o = *node.object;
      if (const auto* i = o.getComponent<engine::Image>();
          i && i->enabled() && i->color().a > 0 && node.rect.width > 0 && node.rect.height > 0) {
        GLuint id = white;
        bool opaque = i->color().a >= 1;
        if (i->sprite()) {
          owned.push_back(id = texture(*i->sprite()->texture()));
          const auto& pixels = i->sprite()->texture()->pixels();
          for (std::size_t a = 3; a < pixels.size() && opaque; a += 4) opaque = pixels[a] == 255;
        }
        quads.push_back({node.rect, id, i->color(), opaque});
      }
      if (const auto* l = o.getComponent<engine::Label>(); l && l->enabled()) {
        auto picture = text.render(
            l->text(), static_cast<int>(std::lround(l->fontSize * layout.scale())),
            static_cast<int>(node.rect.width), engine::TextRasterizer::Align::Center, l->bold);
        if (!picture) continue;
        owned.push_back(texture(*picture));
        quads.push_back({{node.rect.x, node.rect.y, static_cast<float>(picture->width()),
                          static_cast<float>(picture->height())},
                         owned.back(),
                         l->color()});
      }
    }
    // Quads wholly under a later opaque one are left out once here, as the renderer leaves
    // them out every frame.
    std::vector<Quad> seen;
    for (std::size_t a = 0; a < quads.size(); ++a) {
      const engine::Rect& r = quads[a].rect;
      bool hidden = false;
      for (std::size_t b = a + 1; b < quads.size() && !hidden; ++b) {
        const engine::Rect& o = quads[b].rect;
        hidden = quads[b].opaque && o.x <= r.x && o.y <= r.y && o.x + o.width >= r.x + r.width &&
                 o.y + o.height >= r.y + r.height;
      }
      if (!hidden) seen.push_back(quads[a]);
    }
    quads = std::move(seen);
  }
  ~Minimal() {
    glDeleteTextures(static_cast<GLsizei>(owned.size()), owned.data());
    GLuint textures[] = {cameraTexture, modelTexture, white};
    glDeleteTextures(3, textures);
    GLuint buffers[] = {quadVbo, meshVbo, meshIbo, cameraVbo};
    glDeleteBuffers(4, buffers);
    GLuint arrays[] = {quadVao, meshVao, cameraVao};
    glDeleteVertexArrays(3, arrays);
    glDeleteProgram(quadProgram);
    glDeleteProgram(meshProgram);
    glDeleteFramebuffers(1, &fbo);
    GLuint rbs[] = {color, depth};
    glDeleteRenderbuffers(2, rbs);
  }

  void frame(World& w, const engine::Matrix4& mvp, std::uint64_t cameraNumber) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    // Its own state, whatever the renderer left on the shared context.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);  // the camera picture covers every pixel
    glUseProgram(quadProgram);
    glUniform2f(glGetUniformLocation(quadProgram, "screen"), static_cast<float>(width),
                static_cast<float>(height));
    glBindVertexArray(cameraVao);
    glBindTexture(GL_TEXTURE_2D, cameraTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCameraWidth, kCameraHeight, GL_BGR, GL_UNSIGNED_BYTE,
                    w.cameraFrames[cameraNumber % 2].data());
    glUniform4f(glGetUniformLocation(quadProgram, "color"), 1, 1, 1, 1);
    glUniform4f(glGetUniformLocation(quadProgram, "rect"), 0, 0, static_cast<float>(width),
                static_cast<float>(height));
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(meshProgram);
    glUniformMatrix4fv(glGetUniformLocation(meshProgram, "mvp"), 1, GL_FALSE, mvp.m.data());
    glBindVertexArray(meshVao);
    glBindTexture(GL_TEXTURE_2D, modelTexture);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(quadProgram);
    glBindVertexArray(quadVao);
    for (const Quad& q : quads) {
      glBindTexture(GL_TEXTURE_2D, q.texture);
      glUniform4f(glGetUniformLocation(quadProgram, "color"), q.color.r, q.color.g, q.color.b,
                  q.color.a);
      glUniform4f(glGetUniformLocation(quadProgram, "rect"), q.rect.x, q.rect.y, q.rect.width,
                  q.rect.height);
      glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glDisable(GL_BLEND);
    glFinish();
  }
};

void BM_MinimalGl(benchmark::State& state, int width, int height) {
  World& w = World::get();
  w.runtime->setScreen({width, height});
  const engine::Camera* camera = engine::Camera::main(*w.runtime);
  engine::GameObject* model = w.runtime->scene()->findIncludingHidden("CloudTarget/benchModel");
  const engine::Matrix4 mvp =
      camera->projectionMatrix() * camera->viewMatrix() * engine::localToWorld(*model);
  Minimal minimal(w, width, height);
  state.counters["quads"] = static_cast<double>(minimal.quads.size());
  std::uint64_t number = 0;
  const double cpu = processCpuMs();
  for (auto _ : state) minimal.frame(w, mvp, ++number);
  countProcessCpu(state, cpu);
}

// --- the camera frame's copy to the GPU alone: BGR rows as they are, against swizzling them to
// RGBA on the CPU first (what the renderer avoids) ---

void BM_CameraUploadBgr(benchmark::State& state) {
  World& w = World::get();
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kCameraWidth, kCameraHeight, 0, GL_BGR, GL_UNSIGNED_BYTE,
               nullptr);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::uint64_t n = 0;
  for (auto _ : state) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCameraWidth, kCameraHeight, GL_BGR, GL_UNSIGNED_BYTE,
                    w.cameraFrames[++n % 2].data());
    glFinish();
  }
  glDeleteTextures(1, &id);
}

void BM_CameraUploadSwizzledRgba(benchmark::State& state) {
  World& w = World::get();
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kCameraWidth, kCameraHeight, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kCameraWidth) * kCameraHeight * 4);
  std::uint64_t n = 0;
  for (auto _ : state) {
    const std::uint8_t* bgr = w.cameraFrames[++n % 2].data();
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
      rgba[i * 4] = bgr[i * 3 + 2];
      rgba[i * 4 + 1] = bgr[i * 3 + 1];
      rgba[i * 4 + 2] = bgr[i * 3];
      rgba[i * 4 + 3] = 255;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCameraWidth, kCameraHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba.data());
    glFinish();
  }
  glDeleteTextures(1, &id);
}

// --- capture to JPEG ---

const engine::Texture& frame1080() {
  static const engine::Texture picture = [] {
    const engine::Texture photo = fairbench::photoPicture(1920);
    engine::Texture t(1080, 1920);
    for (int y = 0; y < 1920; ++y)
      std::copy_n(&photo.pixels()[static_cast<std::size_t>(y) * 1920 * 4], 1080 * 4,
                  &t.pixels()[static_cast<std::size_t>(y) * 1080 * 4]);
    return t;
  }();
  return picture;
}

void BM_CaptureEncodeJpeg(benchmark::State& state) {
  const engine::Texture& f = frame1080();
  for (auto _ : state) {
    auto bytes = engine::encodeCaptureJpeg(f, 90);
    benchmark::DoNotOptimize(bytes.data());
  }
}

void BM_CaptureToFile(benchmark::State& state) {
  const engine::Texture& f = frame1080();
  const std::string dir = (std::filesystem::temp_directory_path() / "bench_capture").string();
  engine::FileStore::createFolder(dir);
  engine::RecordingDeviceServices device;
  device.setDataFolder(dir);
  auto shared = std::make_shared<engine::Texture>(f);
  device.setScreenSource([&] { return shared; });
  for (auto _ : state) device.captureScreen("Stand_Virtual.jpg");
}

// libjpeg-turbo's own encode: RGBA rows straight in, the same quality and defaults, into a
// buffer given to it at the size the capture gives its own (so it never grows either).
// Returns the buffer (malloc'd) and its size.
// `rows` of 1080 RGBA pixels, 1920 of them, from the top or (`bottomUp`) from the bottom as
// OpenGL reads them back.
std::pair<unsigned char*, unsigned long> libjpegTurboEncode(const std::uint8_t* rows,
                                                            bool bottomUp = false) {
  {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned long size = 1080 * 1920 / 3 + 4096;
    auto* const given = static_cast<unsigned char*>(std::malloc(size));
    unsigned char* buffer = given;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 1080;
    info.image_height = 1920;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      const std::size_t line = bottomUp ? 1919 - info.next_scanline : info.next_scanline;
      auto* row = const_cast<JSAMPROW>(rows + line * 1080 * 4);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (buffer != given) std::free(given);  // outgrown: libjpeg moved the bytes to its own
    return {buffer, size};
  }
}

std::pair<unsigned char*, unsigned long> libjpegTurboEncode(const engine::Texture& f) {
  return libjpegTurboEncode(f.pixels().data());
}

void BM_LibjpegTurboEncode(benchmark::State& state) {
  const engine::Texture& f = frame1080();
  for (auto _ : state) {
    auto [buffer, size] = libjpegTurboEncode(f);
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(size);
    std::free(buffer);
  }
}

std::string captureFolder() {
  const std::string dir = (std::filesystem::temp_directory_path() / "bench_capture").string();
  engine::FileStore::createFolder(dir);
  return dir;
}

// The bytes written to `path` as plainly as is correct: open, write, close.
bool writePlainly(const std::string& path, const unsigned char* bytes, unsigned long size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  for (unsigned long done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<unsigned long>(n);
  }
  return ::close(fd) == 0;
}

// The same encode, then its bytes written to a file of the same folder as plainly as is correct.
void BM_LibjpegTurboEncodeAndWrite(benchmark::State& state) {
  const engine::Texture& f = frame1080();
  const std::string path = captureFolder() + "/baseline.jpg";
  for (auto _ : state) {
    auto [buffer, size] = libjpegTurboEncode(f);
    if (!writePlainly(path, buffer, size)) state.SkipWithError("the baseline's write failed");
    std::free(buffer);
  }
}

// --- the app's capture of the frame the renderer drew: read back, encoded, written ---

// The scan screen drawn at 1080×1920, then captured through the device service with the
// renderer's read-back as its screen source, as the app's screenshot button does.
void BM_CaptureRenderedFrame(benchmark::State& state) {
  World& w = World::get();
  w.runtime->setScreen({1080, 1920});
  w.renderer->render(*w.runtime);
  glFinish();
  engine::RecordingDeviceServices device;
  device.setDataFolder(captureFolder());
  device.setScreenSource([&w] { return w.renderer->readFrame(); });
  for (auto _ : state) device.captureScreen("Stand_Virtual.jpg");
}

// The same frame read back into one buffer made once, its rows handed to libjpeg-turbo from the
// bottom up as OpenGL gives them, and written plainly.
void BM_ReadPixelsEncodeAndWrite(benchmark::State& state) {
  World& w = World::get();
  w.runtime->setScreen({1080, 1920});
  w.renderer->render(*w.runtime);
  glFinish();
  std::vector<std::uint8_t> rows(std::size_t{1080} * 1920 * 4);
  const std::string path = captureFolder() + "/baseline.jpg";
  for (auto _ : state) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1080, 1920, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    auto [buffer, size] = libjpegTurboEncode(rows.data(), true);
    if (!writePlainly(path, buffer, size)) state.SkipWithError("the baseline's write failed");
    std::free(buffer);
  }
}

// Two cores and two rasteriser threads, before the first context exists.
void holdToTwoCores() {
  setenv("LP_NUM_THREADS", "2", 0);
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t two;
  CPU_ZERO(&two);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  sched_setaffinity(0, sizeof two, &two);
}

}  // namespace

constexpr int kFrameRepetitions = 5;

int main(int argc, char** argv) {
  holdToTwoCores();
  for (auto [w, h] : {std::pair{540, 960}, std::pair{1280, 720}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    // The software rasteriser's threads share the two cores with the main thread, and one run
    // of either side swings by a third with how the scheduler places them: both sides repeat,
    // interleaved with each other (below), and their ratio is that of the medians.
    benchmark::RegisterBenchmark(("BM_RendererFrame_" + size).c_str(), BM_RendererFrame, w, h)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(kFrameRepetitions);
    benchmark::RegisterBenchmark(("BM_MinimalGl_" + size).c_str(), BM_MinimalGl, w, h)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(kFrameRepetitions);
  }
  benchmark::RegisterBenchmark("BM_CameraUploadBgr", BM_CameraUploadBgr)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_CameraUploadSwizzledRgba", BM_CameraUploadSwizzledRgba)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_CaptureEncodeJpeg", BM_CaptureEncodeJpeg)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CaptureToFile", BM_CaptureToFile)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_LibjpegTurboEncode", BM_LibjpegTurboEncode)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LibjpegTurboEncodeAndWrite", BM_LibjpegTurboEncodeAndWrite)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_CaptureRenderedFrame", BM_CaptureRenderedFrame)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_ReadPixelsEncodeAndWrite", BM_ReadPixelsEncodeAndWrite)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // The repetitions of all benchmarks run in a random interleaved order (a later
  // --benchmark_enable_random_interleaving=false on the command line wins).
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  return fairbench::runWithRatios(
      count, args.data(),
      {{"BM_RendererFrame_540x960", "BM_MinimalGl_540x960", "<= 1.2; and <= 16.7 ms"},
       {"BM_RendererFrame_1280x720", "BM_MinimalGl_1280x720", "<= 1.2"},
       {"BM_CameraUploadBgr", "BM_CameraUploadSwizzledRgba", "(informative: below 1 favours BGR)"},
       {"BM_CaptureEncodeJpeg", "BM_LibjpegTurboEncode", "<= 1.2"},
       {"BM_CaptureToFile", "BM_LibjpegTurboEncodeAndWrite",
        "<= 1.2 (the atomic file replacement against a plain write)"},
       {"BM_CaptureRenderedFrame", "BM_ReadPixelsEncodeAndWrite",
        "(informative: the read-back's own copies and row flip included)"}});
}
