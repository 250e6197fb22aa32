#pragma once
// Builds small glTF 2.0 models in code and writes them as binary glTF (.glb) with tinygltf's
// writer: meshes with positions, normals and texture coordinates, materials with an embedded PNG
// or JPEG base-colour texture, a node tree with local transforms and extras, and node animations.
// Everything lives in one binary buffer. The same calls give the same bytes.
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fairtools {

using Vec3f = std::array<float, 3>;
using Quatf = std::array<float, 4>;  // x, y, z, w (glTF order)

// Triangles with normals and texture coordinates, added shape by shape.
class MeshBuilder {
 public:
  // An axis-aligned box; each face maps the whole texture.
  void box(Vec3f centre, Vec3f size);
  // A solid of revolution around the Y axis through `centre`: `profile` holds (radius, height)
  // pairs from bottom to top; `segments` around. u runs around, v along the profile.
  void lathe(Vec3f centre, const std::vector<std::array<float, 2>>& profile, int segments);
  // A closed cylinder standing on `base`.
  void cylinder(Vec3f base, float radius, float height, int segments);
  void sphere(Vec3f centre, float radius, int segments, int rings);

  std::size_t vertexCount() const { return positions_.size() / 3; }
  std::size_t triangleCount() const { return indices_.size() / 3; }
  const std::vector<float>& positions() const { return positions_; }
  const std::vector<float>& normals() const { return normals_; }
  const std::vector<float>& uvs() const { return uvs_; }
  const std::vector<std::uint32_t>& indices() const { return indices_; }

 private:
  std::uint32_t vertex(Vec3f p, Vec3f n, float u, float v);
  void disc(Vec3f centre, float radius, float y, bool up, int segments);

  std::vector<float> positions_, normals_, uvs_;
  std::vector<std::uint32_t> indices_;
};

class GltfWriter {
 public:
  GltfWriter();
  ~GltfWriter();
  GltfWriter(const GltfWriter&) = delete;
  GltfWriter& operator=(const GltfWriter&) = delete;

  // An embedded picture ("image/png" or "image/jpeg") and a texture on it; returns the texture.
  int addTexture(const std::string& name, const std::vector<std::uint8_t>& bytes,
                 const std::string& mimeType);
  // A material with a base colour (linear RGBA factor) and an optional base-colour texture.
  int addMaterial(const std::string& name, std::array<double, 4> colour,
                  std::optional<int> texture = std::nullopt, double roughness = 0.8);
  int addMesh(const std::string& name, const MeshBuilder& mesh, int material);

  struct Node {
    std::string name;
    int parent = -1;  // -1: a root of the scene
    std::optional<int> mesh = std::nullopt;
    Vec3f translation{0, 0, 0};
    Quatf rotation{0, 0, 0, 1};
    Vec3f scale{1, 1, 1};
    nlohmann::json extras = nullptr;  // null: none
  };
  int addNode(const Node& node);

  // One channel of an animation named `animation` (created on first use): linear keyframes of
  // "translation" / "scale" (3 floats per key) or "rotation" (4 floats per key).
  void addChannel(const std::string& animation, int node, const std::string& path,
                  const std::vector<float>& times, const std::vector<float>& values);

  std::size_t triangleCount() const { return triangles_; }

  // The binary glTF. Throws std::runtime_error when tinygltf refuses the model.
  std::vector<std::uint8_t> glb() const;

 private:
  int addAccessor(const void* data, std::size_t bytes, int componentType, int type,
                  std::size_t count, int target, const std::vector<double>& min = {},
                  const std::vector<double>& max = {});
  int addView(const void* data, std::size_t bytes, int target);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::size_t triangles_ = 0;
};

}  // namespace fairtools
