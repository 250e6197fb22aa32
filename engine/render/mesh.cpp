/*
 * Measures a mesh's memory, caches its bounds and empties it on release. The bounds are not tied
 * to the arrays, so edited positions keep the old box until recalculateBounds() runs.
 */
#include "engine/render/mesh.h"

#include <algorithm>

namespace engine {

// Counts capacity rather than size, so reserved but unused elements are included.
std::size_t Mesh::byteSize() const {
  return positions.capacity() * sizeof(Vec3) + normals.capacity() * sizeof(Vec3) +
         uv0.capacity() * sizeof(Vec2) + indices.capacity() * sizeof(std::uint32_t) +
         subMeshes.capacity() * sizeof(SubMesh);
}

void Mesh::recalculateBounds() const {
  boundsValid_ = true;
  if (positions.empty()) {
    boundsMin_ = boundsMax_ = {};
    return;
  }
  // Starting at a real vertex keeps the origin out of the box: a lone point (5, 5, 5) is both
  // minimum and maximum.
  boundsMin_ = boundsMax_ = positions.front();
  for (const Vec3& p : positions) {
    boundsMin_ = {std::min(boundsMin_.x, p.x), std::min(boundsMin_.y, p.y),
                  std::min(boundsMin_.z, p.z)};
    boundsMax_ = {std::max(boundsMax_.x, p.x), std::max(boundsMax_.y, p.y),
                  std::max(boundsMax_.z, p.z)};
  }
}

void Mesh::release() {
  // Swapping with empty vectors gives the memory back (clear() would keep the capacity).
  std::vector<Vec3>().swap(positions);
  std::vector<Vec3>().swap(normals);
  std::vector<Vec2>().swap(uv0);
  std::vector<std::uint32_t>().swap(indices);
  std::vector<SubMesh>().swap(subMeshes);
  boundsMin_ = boundsMax_ = {};
  boundsValid_ = true;
  released_ = true;
}

}  // namespace engine
