#pragma once
// A model asset: a glTF binary (.glb) of a bundle read into a template of scene objects that
// instantiate() copies into a scene.
//
// - The glTF scene's root nodes become the template's root: a single root node is the root
//   itself; several become children, in order, of a root object named after the asset's file
//   name up to its first "." (identity transform).
// - Each node gives an object: its name (glTF "name"; "" when absent), its local position,
//   rotation and scale (TRS, or its "matrix" decomposed), its children in order.
// - A node with a mesh gets a MeshRenderer: the mesh's primitives (triangles only) become one
//   Mesh with one sub-mesh per primitive: POSITION, NORMAL, TEXCOORD_0, indices (any index type
//   widened to uint32, or none: 0, 1, 2, …), and one Material per primitive with the base colour
//   factor and the base colour texture decoded from PNG or JPEG.
// - Node extras declare colliders and an animator, in this format:
//     "collider": {"type": "box", "center": [x, y, z], "size": [x, y, z]}
//     "collider": {"type": "sphere", "center": [x, y, z], "radius": r}
//     "collider": {"type": "mesh"}                      (the node's own mesh)
//     "animator": {"parameter": "Value", "clips": {"1": "ANIMATION", "2": "…"}}
//   "center" defaults to [0, 0, 0], "size" to [1, 1, 1], "radius" to 0.5. The clip names are the
//   glTF animations' names; the animator plays them as animator.h says. A node without extras has
//   no collider and no animator. Extras that do not follow the format fail the load.
// - The glTF animations become clips (translation, rotation and scale channels, LINEAR or STEP;
//   CUBICSPLINE keys are read as linear through their values).
//
// The load refuses, with a clear reason: data that is not a glTF binary; buffers or images that
// point outside the bundle (a "uri" other than a data: URI or the name of another entry of the
// same bundle, resolved from the model's folder; nothing is ever read from the file system);
// data: URIs or referenced entries over 256 MiB; accessors, buffer views or indices out of range;
// a node index out of range, a node with two parents or a node cycle; a mesh collider on a node
// without a mesh; an animator clip name that no animation has; external files adding up to over
// 256 MiB, or textures needing over 256 MiB of pixels together.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/texture.h"
#include "engine/core/vec3.h"
#include "engine/math/quaternion.h"

namespace engine {

class GameObject;
class Material;
class Mesh;
class Scene;

struct ColliderDeclaration {
  enum class Type { Box, Sphere, Mesh };
  Type type = Type::Box;
  Vec3 center;
  Vec3 size{1, 1, 1};
  float radius = 0.5f;
};

struct AnimatorDeclaration {
  std::string parameter;
  std::vector<std::pair<int, std::string>> clips;  // value → animation name, as declared
};

// One object of the template.
struct ModelNode {
  std::string name;
  Vec3 position;
  Quaternion rotation;
  Vec3 scale{1, 1, 1};
  int mesh = -1;  // into ModelAsset::meshes()
  std::optional<ColliderDeclaration> collider;
  std::optional<AnimatorDeclaration> animator;
  std::vector<ModelNode> children;
};

// The bytes of a model asset's file that live elsewhere in its bundle (external "uri"s).
// Returns the entry's bytes, or nothing with the reason.
using BundleFileReader = std::function<std::optional<std::vector<std::uint8_t>>(
    const std::string& uri, std::string& error)>;

class ModelAsset : public Asset {
 public:
  // Reads the .glb bytes; nullptr with the reason in `error` when they fail a check above.
  // `readFile` resolves external URIs (nullptr: every external URI is refused).
  static std::shared_ptr<ModelAsset> fromGlb(std::string name, std::span<const std::uint8_t> glb,
                                             const BundleFileReader& readFile, std::string& error);
  ~ModelAsset() override;

  const ModelNode& root() const { return root_; }
  const std::vector<std::shared_ptr<Mesh>>& meshes() const { return meshes_; }
  // One list of materials per mesh, one material per sub-mesh.
  const std::vector<std::vector<std::shared_ptr<Material>>>& meshMaterials() const {
    return meshMaterials_;
  }
  const std::vector<std::shared_ptr<Texture>>& textures() const { return textures_; }
  const std::vector<std::shared_ptr<AnimationClip>>& clips() const { return clips_; }
  std::shared_ptr<AnimationClip> clip(const std::string& name) const;

  // Copies the template into `scene` as the last child of `parent` (or at the top): objects,
  // MeshRenderers sharing this asset's meshes and materials, colliders and animators as
  // declared. The copy's root keeps the template root's local position, rotation and scale,
  // relative to `parent`. Returns the copy's root.
  GameObject& instantiate(Scene& scene, GameObject* parent = nullptr) const;

  // Releases every mesh, texture and clip (materials lose their textures); instantiate() then
  // makes objects that draw nothing.
  void release();
  std::size_t memoryBytes() const;
  // Whether anything besides this asset holds one of its meshes, materials, textures or clips
  // (objects made from it that still exist).
  bool inUse() const;

 private:
  explicit ModelAsset(std::string name) : Asset(std::move(name)) {}
  friend class GltfImport;
  friend class GltfImporter;

  ModelNode root_;
  std::vector<std::shared_ptr<Mesh>> meshes_;
  std::vector<std::vector<std::shared_ptr<Material>>> meshMaterials_;
  std::vector<std::shared_ptr<Texture>> textures_;
  std::vector<std::shared_ptr<AnimationClip>> clips_;
};

}  // namespace engine
