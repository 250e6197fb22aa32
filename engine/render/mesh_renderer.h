#pragma once
// The renderer of a mesh (a model's part, a plane showing a picture).
//
// It draws `mesh()` (when set and not released) with one material per sub-mesh: sub-mesh i uses
// materials()[i], or material() when there is no such entry. A renderer made by a model asset
// holds the bundle's mesh and materials; when the bundle is unloaded with its loaded objects the
// mesh is released and the materials lose their textures, so the renderer draws nothing.
// `meshName` names the mesh for scripts and log lines (a plane's "Plane", a model part's mesh).
#include <memory>
#include <string>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace engine {

class MeshRenderer : public Renderer {
 public:
  using Renderer::Renderer;

  // Name of the mesh drawn (from the model that made it; "" for none).
  std::string meshName;

  // The mesh drawn; nullptr when there is none or it has been released.
  std::shared_ptr<Mesh> mesh() const { return mesh_ && !mesh_->released() ? mesh_ : nullptr; }
  void setMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

  // One material per sub-mesh (may be empty: then every sub-mesh uses material()).
  const std::vector<std::shared_ptr<Material>>& materials() const { return materials_; }
  void setMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
  }
  // The material of sub-mesh `index`.
  const std::shared_ptr<Material>& materialFor(std::size_t index) const {
    return index < materials_.size() ? materials_[index] : material();
  }

  // Copies share the mesh and materials.
  std::shared_ptr<Component> clone() const override {
    return std::make_shared<MeshRenderer>(*this);
  }

 private:
  std::shared_ptr<Mesh> mesh_;
  std::vector<std::shared_ptr<Material>> materials_;
};

}  // namespace engine
