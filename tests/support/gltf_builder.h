#pragma once
// glTF binaries (.glb) and zip archives made in code for tests and benchmarks: nodes with names,
// transforms, children and extras; box or generated meshes; materials with a colour and a PNG or
// JPEG texture; animations. The JSON stays editable (json()) so a test can break one thing.
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/vec2.h"
#include "engine/core/vec3.h"

namespace testsupport {

class GltfBuilder {
 public:
  GltfBuilder();

  // A node; parent -1 puts it among the scene's root nodes. Returns its index.
  int addNode(const std::string& name, int parent = -1);
  GltfBuilder& translation(int node, engine::Vec3 t);
  // glTF order: x, y, z, w.
  GltfBuilder& rotation(int node, std::array<float, 4> xyzw);
  GltfBuilder& scale(int node, engine::Vec3 s);
  GltfBuilder& matrix(int node, const std::array<float, 16>& columnMajor);
  // Node extras as JSON text, e.g. R"({"collider": {"type": "box"}})".
  GltfBuilder& extras(int node, const std::string& json);
  GltfBuilder& mesh(int node, int mesh);

  // A material with a base colour and, when `image` is not empty, a base colour texture of those
  // PNG or JPEG bytes (stored in the binary chunk). Returns its index.
  int addMaterial(std::array<float, 4> baseColor, const std::vector<std::uint8_t>& image = {},
                  const std::string& mimeType = "image/png");
  // A mesh of one triangle primitive (uint32 indices; normals and uvs may be empty).
  int addMesh(const std::string& name, const std::vector<engine::Vec3>& positions,
              const std::vector<engine::Vec3>& normals, const std::vector<engine::Vec2>& uvs,
              const std::vector<std::uint32_t>& indices, int material = -1);
  // An axis-aligned box of `size` centred on the origin: 24 vertices, 12 triangles.
  int addBox(const std::string& name, engine::Vec3 size = {1, 1, 1}, int material = -1);
  // A flat grid in the XY plane, 1 × 1 units centred on the origin, of about `triangles`
  // triangles (rounded to a square grid).
  int addGrid(const std::string& name, int triangles, int material = -1);
  // Adds a primitive of an existing mesh (another sub-mesh) with its own material.
  void addPrimitive(int mesh, const std::vector<engine::Vec3>& positions,
                    const std::vector<std::uint32_t>& indices, int material);

  struct Channel {
    int node = 0;
    std::string path;  // "translation", "rotation" or "scale"
    std::vector<float> times;
    std::vector<float> values;  // 3 (or 4 for rotation, x y z w) per key
    std::string interpolation = "LINEAR";
  };
  int addAnimation(const std::string& name, const std::vector<Channel>& channels);

  // The document (buffers[0].byteLength is set by glb()); edit it to break things.
  nlohmann::json& json() { return json_; }
  // The binary chunk so far.
  std::vector<std::uint8_t>& bin() { return bin_; }

  std::vector<std::uint8_t> glb() const;
  // A .glb of any JSON text and binary chunk.
  static std::vector<std::uint8_t> glbOf(const std::string& json,
                                         const std::vector<std::uint8_t>& bin);

  // Appends bytes to the binary chunk as a buffer view (4-byte aligned); returns its index.
  int addBufferView(const void* data, std::size_t bytes, int target = 0);
  int addAccessor(int bufferView, int componentType, std::size_t count, const std::string& type,
                  std::vector<float> min = {}, std::vector<float> max = {});

 private:
  nlohmann::json& node(int index);
  // A triangle primitive: its positions (with their bounds), normals and uvs when given, indices
  // and material (none when negative), each array in a buffer view of its own, in that order.
  nlohmann::json primitive(const std::vector<engine::Vec3>& positions,
                           const std::vector<engine::Vec3>& normals,
                           const std::vector<engine::Vec2>& uvs,
                           const std::vector<std::uint32_t>& indices, int material);
  nlohmann::json json_;
  std::vector<std::uint8_t> bin_;
};

struct ZipFileEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool compress = true;
};

// A zip archive of the entries in order, made with libzip.
std::vector<std::uint8_t> zipArchive(const std::vector<ZipFileEntry>& entries);
std::vector<std::uint8_t> bytesOf(const std::string& text);

}  // namespace testsupport
