#pragma once
// The triangles of a mesh in a bounding volume tree, for ray tests in the mesh's local space.
// Built once from a mesh and immutable afterwards (shared by colliders on copies of a model).
#include <cstdint>
#include <vector>

#include "engine/core/vec3.h"
#include "engine/render/mesh.h"

namespace engine {

class MeshShape {
 public:
  explicit MeshShape(const Mesh& mesh);

  std::size_t triangleCount() const { return triangles_.size(); }

  // The nearest hit of the ray origin + t · direction with 0 ≤ t ≤ maxT (direction need not be
  // unit length; t is in its units). Returns false for no hit; else t and the triangle's normal
  // (not normalised, local space).
  bool raycast(Vec3 origin, Vec3 direction, float maxT, float& t, Vec3& normal) const;

 private:
  struct Triangle {
    Vec3 a, e1, e2;  // a corner and the two edges from it
  };
  struct Node {
    Vec3 min, max;
    std::uint32_t first = 0;  // leaf: first triangle; inner: index of the left child
    std::uint32_t right = 0;  // inner: index of the right child
    std::uint32_t count = 0;  // leaf: triangle count; inner: 0
  };
  std::uint32_t build(std::uint32_t first, std::uint32_t count, std::vector<Vec3>& centres);

  std::vector<Triangle> triangles_;
  std::vector<Node> nodes_;
};

}  // namespace engine
