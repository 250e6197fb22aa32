#pragma once
// The 3D part of a frame: every visible mesh renderer outside the UI canvases, drawn under the
// scene's main camera with its object's world transform (a trackable's content moves with the
// target's pose), one material per sub-mesh: its colour times its main texture, lit by a soft
// light from the camera's side so the faces of a solid read apart. Depth-tested, both faces;
// blended only where the material's colour is translucent.
// Without a main camera nothing 3D is drawn.
//
// Meshes go to the GPU once; a mesh that is released (its bundle unloaded) draws nothing and its
// GPU copy goes with the next clean-up.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/assets/texture.h"
#include "engine/core/engine.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class GlMeshPass {
 public:
  // `textureFor` gives the GPU texture of a picture (a white one for nullptr).
  explicit GlMeshPass(std::function<unsigned(const std::shared_ptr<Texture>&)> textureFor);
  ~GlMeshPass();
  GlMeshPass(const GlMeshPass&) = delete;
  GlMeshPass& operator=(const GlMeshPass&) = delete;

  // Whether draw() may draw anything: the scene has a main camera. The caller clears the depth
  // buffer for such frames (before anything of the frame is drawn: a software rasteriser clears
  // cheapest then).
  bool mayDraw(const Engine& engine) const;
  // Draws into the bound framebuffer (depth buffer attached and cleared) of the engine's screen
  // size. In a frame with meshes the state is left with depth test and writes off; blending is
  // left off or on as the last material needed it.
  void draw(const Engine& engine);
  // Frees the GPU copies of meshes that are gone or released.
  void collectGarbage();
  // Meshes drawn by the last draw (tests, benchmarks).
  int drawnMeshes() const { return drawn_; }

 private:
  struct GpuMesh {
    unsigned vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    std::size_t vertices = 0, indices = 0;
    std::weak_ptr<Mesh> source;
  };
  // The GL state of the last material drawn, so that a run of sub-meshes with the same material
  // sets it once.
  struct MaterialState {
    bool set = false;
    Color color;
    bool blend = false;
    unsigned texture = 0;
  };
  void begin();
  void setMaterial(const Material* material);
  GpuMesh& gpuMesh(const std::shared_ptr<Mesh>& mesh);
  void upload(GpuMesh& gpu, const Mesh& mesh);

  std::function<unsigned(const std::shared_ptr<Texture>&)> textureFor_;
  unsigned program_ = 0;
  int uMvp_ = -1, uModel_ = -1, uColor_ = -1, uTexture_ = -1;
  std::map<const Mesh*, GpuMesh> meshes_;
  int drawn_ = 0;
  MaterialState state_;
};

}  // namespace engine
