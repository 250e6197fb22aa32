#pragma once
// A triangle mesh as plain CPU data for the renderer and the mesh colliders: per-vertex
// positions, normals and texture coordinates (uv0; glTF's convention, v = 0 at the top of the
// picture), uint32 triangle indices, and sub-meshes (index ranges, each drawn with its own
// material of the MeshRenderer: sub-mesh i with materials()[i]).
//
// A mesh made from an asset bundle is owned by the bundle: unloading the bundle with its loaded
// objects releases it (release(): every array emptied, released() true), and renderers and
// colliders that hold it then draw and hit nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/vec2.h"
#include "engine/core/vec3.h"

namespace engine {

struct SubMesh {
  std::uint32_t firstIndex = 0;  // into indices
  std::uint32_t indexCount = 0;  // a multiple of 3
};

class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  // empty or one per position
  std::vector<Vec2> uv0;      // empty or one per position
  std::vector<std::uint32_t> indices;
  std::vector<SubMesh> subMeshes;

  std::size_t vertexCount() const { return positions.size(); }
  std::size_t triangleCount() const { return indices.size() / 3; }
  // Bytes held by the arrays (for memory reports).
  std::size_t byteSize() const;

  // The axis-aligned bounds of the positions (both zero for an empty mesh), computed on the
  // first read; after changing the positions, call recalculateBounds.
  void recalculateBounds() const;
  Vec3 boundsMin() const {
    if (!boundsValid_) recalculateBounds();
    return boundsMin_;
  }
  Vec3 boundsMax() const {
    if (!boundsValid_) recalculateBounds();
    return boundsMax_;
  }

  // Frees every array; the mesh then has nothing to draw or hit.
  void release();
  bool released() const { return released_; }

 private:
  std::string name_;
  mutable Vec3 boundsMin_;
  mutable Vec3 boundsMax_;
  mutable bool boundsValid_ = false;
  bool released_ = false;
};

}  // namespace engine
