/*
 * Draws the scene's visible meshes as the main camera sees them, leaving out those under a canvas.
 * draw() walks the scene, gets each mesh's buffers from gpuMesh(), which uploads them when needed,
 * and draws the sub-meshes one by one after setMaterial(). Buffers are kept by mesh address until
 * collectGarbage() or the destructor deletes them. begin() resets the GL state and the remembered
 * material together, at the first mesh of a frame.
 */
#include "engine/render/gl_meshes.h"

// Has to stand before the GL headers, which declare the newer functions, such as those for buffers
// and shaders, only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "engine/math/transform.h"
#include "engine/render/camera.h"
#include "engine/render/gl_context.h"
#include "engine/render/gl_program.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/canvas.h"

namespace engine {

namespace {

// The model matrix's scale also changes the normal's length, so the fragment shader normalises it
// again.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
uniform mat4 mvp;
uniform mat4 model;
out vec2 vUv;
out vec3 vNormal;
void main() {
  vUv = uv;
  vNormal = mat3(model) * normal;
  gl_Position = mvp * vec4(position, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec3 vNormal;
uniform sampler2D picture;
uniform vec4 color;
out vec4 outColor;
void main() {
  vec3 n = length(vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0, 0.0, 1.0);
  // A light over the viewer's shoulder; both faces lit alike.
  float light = 0.7 + 0.3 * abs(dot(n, normalize(vec3(0.3, 0.5, 1.0))));
  vec4 c = texture(picture, vUv) * color;
  outColor = vec4(c.rgb * light, c.a);
}
)";

bool underCanvas(const GameObject& object) {
  // The walk starts at the object itself, so a canvas on the same object counts too.
  for (const GameObject* o = &object; o; o = o->parent())
    if (o->getComponent<Canvas>()) return true;
  return false;
}

}  // namespace

// Compiles the shaders, so a GL context has to be current already, as it must be again in the
// destructor.
GlMeshPass::GlMeshPass(std::function<unsigned(const std::shared_ptr<Texture>&)> textureFor)
    : textureFor_(std::move(textureFor)) {
  program_ = buildGlProgram(kVertexShader, kFragmentShader);
  uMvp_ = glGetUniformLocation(program_, "mvp");
  uModel_ = glGetUniformLocation(program_, "model");
  uColor_ = glGetUniformLocation(program_, "color");
  uTexture_ = glGetUniformLocation(program_, "picture");
}

GlMeshPass::~GlMeshPass() {
  for (auto& [key, gpu] : meshes_) {
    glDeleteBuffers(1, &gpu.vertexBuffer);
    glDeleteBuffers(1, &gpu.indexBuffer);
    glDeleteVertexArrays(1, &gpu.vertexArray);
  }
  glDeleteProgram(program_);
}

void GlMeshPass::upload(GpuMesh& gpu, const Mesh& mesh) {
  // Interleaved position, normal, uv; missing normals and uvs are zero.
  const std::size_t n = mesh.positions.size();
  std::vector<float> vertices(n * 8, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    float* v = &vertices[i * 8];
    v[0] = mesh.positions[i].x;
    v[1] = mesh.positions[i].y;
    v[2] = mesh.positions[i].z;
    if (i < mesh.normals.size()) {
      v[3] = mesh.normals[i].x;
      v[4] = mesh.normals[i].y;
      v[5] = mesh.normals[i].z;
    }
    if (i < mesh.uv0.size()) {
      v[6] = mesh.uv0[i].x;
      v[7] = mesh.uv0[i].y;
    }
  }
  // Indices past the vertices would read outside the buffer: such triangles are dropped.
  std::vector<std::uint32_t> indices;
  indices.reserve(mesh.indices.size());
  // A leftover of one or two indices forms no triangle: 7 indices give the triangles at 0 and 3.
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const auto a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    if (a < n && b < n && c < n)
      indices.insert(indices.end(), {a, b, c});
    else
      indices.insert(indices.end(), {0, 0, 0});  // degenerate: keeps sub-mesh offsets
  }
  // A repeated upload refills the buffers under their old names.
  if (!gpu.vertexArray) {
    glGenVertexArrays(1, &gpu.vertexArray);
    glGenBuffers(1, &gpu.vertexBuffer);
    glGenBuffers(1, &gpu.indexBuffer);
  }
  glBindVertexArray(gpu.vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
               vertices.data(), GL_STATIC_DRAW);
  // The vertex array records this binding, so it has to be bound first; draw() then binds the
  // vertex array alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  const GLsizei stride = 8 * sizeof(float);
  glEnableVertexAttribArray(0);
  // Each pointer call captures the buffer bound to GL_ARRAY_BUFFER. A vertex takes 32 bytes, with
  // the position at 0, the normal at 12 and the uv at 24; the locations match the vertex shader's.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(6 * sizeof(float)));
  glBindVertexArray(0);
  gpu.vertices = n;
  gpu.indices = indices.size();
}

GlMeshPass::GpuMesh& GlMeshPass::gpuMesh(const std::shared_ptr<Mesh>& mesh) {
  // A mesh not seen before gets an empty entry here, whose zero names make upload() create the
  // buffers.
  GpuMesh& gpu = meshes_[mesh.get()];
  // A new mesh can be given the address of one already freed; the source tells them apart, and the
  // entry's buffers are then refilled.
  const bool same = !gpu.source.expired() && gpu.source.lock() == mesh;
  if (!same || gpu.vertices != mesh->positions.size() || gpu.indices != mesh->indices.size()) {
    gpu.source = mesh;
    upload(gpu, *mesh);
  }
  return gpu;
}

void GlMeshPass::collectGarbage() {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    auto mesh = it->second.source.lock();
    // An entry goes when its mesh no longer exists or has been released, even if someone still
    // holds the released mesh.
    if (mesh && !mesh->released()) {
      ++it;
      continue;
    }
    glDeleteBuffers(1, &it->second.vertexBuffer);
    glDeleteBuffers(1, &it->second.indexBuffer);
    glDeleteVertexArrays(1, &it->second.vertexArray);
    // erase() returns the next entry, which is why the loop header does not advance.
    it = meshes_.erase(it);
  }
}

void GlMeshPass::begin() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Needed each time, since draw() ends with depth writes off.
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  // Colour is weighted by the source alpha, but alpha itself is added in full so that coverage
  // builds up: 0.5 over 0.5 gives 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  glActiveTexture(GL_TEXTURE0);
  glUniform1i(uTexture_, 0);
  // Forgetting the last material makes the next setMaterial() send everything, whatever was drawn
  // in between.
  state_ = {};
}

void GlMeshPass::setMaterial(const Material* material) {
  // Without a material the mesh is drawn white, and textureFor_ is asked with a null texture.
  const Color c = material ? material->color() : Color::white;
  const unsigned texture = textureFor_(material ? material->mainTexture() : nullptr);
  if (!state_.set || c != state_.color) glUniform4f(uColor_, c.r, c.g, c.b, c.a);
  // Opaque materials skip blending: on a software rasteriser reading the frame back costs.
  const bool blend = c.a < 1;
  if (!state_.set || blend != state_.blend) {
    if (blend)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
  }
  if (!state_.set || texture != state_.texture) glBindTexture(GL_TEXTURE_2D, texture);
  state_ = {true, c, blend, texture};
}

bool GlMeshPass::mayDraw(const Engine& engine) const {
  // The same conditions that draw() starts with; true does not promise that a mesh will be drawn.
  return engine.scene() && Camera::main(engine);
}

void GlMeshPass::draw(const Engine& engine) {
  // Cleared before the early returns, so a frame without a scene or camera counts 0.
  drawn_ = 0;
  const Scene* scene = engine.scene();
  if (!scene) return;
  const Camera* camera = Camera::main(engine);
  if (!camera) return;
  // The right-hand matrix applies first: model, then view, then projection.
  const Matrix4 viewProjection = camera->projectionMatrix() * camera->viewMatrix();
  scene->forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    const auto* renderer = o.getComponent<MeshRenderer>();
    if (!renderer || !renderer->isVisible()) return;
    const std::shared_ptr<Mesh> mesh = renderer->mesh();
    if (!mesh || mesh->indices.empty() || underCanvas(o)) return;
    // Depth is tested and written only in frames that draw a mesh.
    if (drawn_ == 0) begin();
    const GpuMesh& gpu = gpuMesh(mesh);
    const Matrix4 model = localToWorld(o);
    const Matrix4 mvp = viewProjection * model;
    glUniformMatrix4fv(uMvp_, 1, GL_FALSE, mvp.m.data());
    glUniformMatrix4fv(uModel_, 1, GL_FALSE, model.m.data());
    glBindVertexArray(gpu.vertexArray);
    const std::size_t parts = std::max<std::size_t>(1, mesh->subMeshes.size());
    for (std::size_t i = 0; i < parts; ++i) {
      // A mesh without sub-meshes is drawn as one part that spans all its indices.
      const SubMesh part = mesh->subMeshes.empty()
                               ? SubMesh{0, static_cast<std::uint32_t>(gpu.indices)}
                               : mesh->subMeshes[i];
      // Skipping a part that starts past the end also keeps the unsigned subtraction below from
      // wrapping.
      if (part.firstIndex >= gpu.indices) continue;
      // Cut to what was uploaded: with 300 indices, a part of 100 starting at 240 draws 60.
      const std::size_t count =
          std::min<std::size_t>(part.indexCount, gpu.indices - part.firstIndex);
      setMaterial(renderer->materialFor(i).get());
      // With an index buffer bound, the last argument is a byte offset: index 240 starts at byte
      // 960.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(part.firstIndex * sizeof(std::uint32_t)));
    }
    ++drawn_;
  });
  // Nothing was drawn, so begin() never ran and there is no depth state to undo.
  if (drawn_ == 0) return;
  glBindVertexArray(0);
  // Depth testing and writing go off for whatever is drawn next. Blending, program and texture
  // stay as the last mesh left them.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
}

}  // namespace engine
