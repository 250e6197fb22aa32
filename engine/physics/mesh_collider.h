#pragma once
// A collider made of the triangles of a mesh, in its object's local space. Triangles are hit from
// both sides. The mesh's triangles are put in a bounding volume tree the first time a ray tests
// the collider (a copy made afterwards shares it); a mesh released by its bundle is hit nowhere.
// Changing the mesh's arrays after the first test is not seen: call setMesh again.
#include <memory>

#include "engine/render/collider.h"
#include "engine/render/mesh.h"

namespace engine {

class MeshShape;

class MeshCollider : public Collider {
 public:
  MeshCollider() = default;
  explicit MeshCollider(std::shared_ptr<Mesh> mesh) { setMesh(std::move(mesh)); }

  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  void setMesh(std::shared_ptr<Mesh> mesh);

  // The triangle tree of the mesh, built on first use; nullptr without a usable mesh.
  const MeshShape* shape() const;

  std::shared_ptr<Component> clone() const override {
    return std::make_shared<MeshCollider>(*this);
  }

 private:
  std::shared_ptr<Mesh> mesh_;
  mutable std::shared_ptr<const MeshShape> shape_;
};

}  // namespace engine
