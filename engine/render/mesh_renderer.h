#pragma once
// The renderer of a mesh (a model's part, a plane showing a picture).
#include <memory>
#include <string>

#include "engine/render/renderer.h"

namespace engine {

class MeshRenderer : public Renderer {
 public:
  using Renderer::Renderer;
  // Name of the mesh drawn (from the model that made it; "" for none).
  std::string meshName;
};

}  // namespace engine
