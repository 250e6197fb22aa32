/*
 * Turns the stored node tree into live scene objects and manages the shared resources behind it.
 * instantiate() walks the tree through Builder; the objects it makes share the asset's meshes,
 * materials and clips by shared_ptr instead of copying them. inUse() relies on that sharing: it
 * compares reference counts with the references the asset itself accounts for.
 */
#include "engine/assets/model_asset.h"

#include <map>

#include "engine/anim/animator.h"
#include "engine/core/scene.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/box_collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

namespace {

struct Builder {
  const ModelAsset& asset;
  Scene& scene;

  // Recursive, parent first: the object must exist before its children can be attached to it, and
  // visiting the children in order keeps the template's order.
  GameObject& make(const ModelNode& node, GameObject* parent, int depth) {
    GameObject& object = scene.createObject(node.name, parent);
    object.localPosition = node.position;
    object.localEulerAngles = node.rotation.toEuler();
    object.localScale = node.scale;
    // Stays null when the node has no mesh (index -1) or the index is out of range; the same
    // pointer is then handed to addCollider().
    std::shared_ptr<Mesh> mesh;
    if (node.mesh >= 0 && static_cast<std::size_t>(node.mesh) < asset.meshes().size()) {
      mesh = asset.meshes()[node.mesh];
      auto& renderer = object.addComponent<MeshRenderer>();
      renderer.meshName = mesh->name();
      renderer.setMesh(mesh);
      renderer.setMaterials(asset.meshMaterials()[node.mesh]);
    }
    if (node.collider) addCollider(object, *node.collider, mesh);
    if (node.animator) addAnimator(object, *node.animator, depth);
    for (const ModelNode& child : node.children) make(child, &object, depth + 1);
    return object;
  }

  static void addCollider(GameObject& object, const ColliderDeclaration& d,
                          const std::shared_ptr<Mesh>& mesh) {
    switch (d.type) {
      case ColliderDeclaration::Type::Box: {
        auto& box = object.addComponent<BoxCollider>(d.size);
        box.center = d.center;
        break;
      }
      case ColliderDeclaration::Type::Sphere:
        object.addComponent<SphereCollider>(d.center, d.radius);
        break;
      case ColliderDeclaration::Type::Mesh:
        object.addComponent<MeshCollider>(mesh);
        break;
    }
  }

  void addAnimator(GameObject& object, const AnimatorDeclaration& d, int depth) {
    std::map<int, std::shared_ptr<AnimationClip>> clips;
    // The first clip with a matching name is taken. If a value is declared twice, the later entry
    // replaces the earlier one.
    for (const auto& [value, name] : d.clips) clips[value] = asset.clip(name);
    auto& animator = object.addComponent<Animator>();
    // Levels between this object and the template's root: 0 on the root itself, 2 on a grandchild.
    // A parent passed to instantiate() is not counted.
    animator.rootLevels = depth;
    animator.setSelector(d.parameter, std::move(clips));
  }
};

}  // namespace

ModelAsset::~ModelAsset() = default;

std::shared_ptr<AnimationClip> ModelAsset::clip(const std::string& name) const {
  for (const auto& c : clips_)
    if (c->name() == name) return c;
  return nullptr;
}

GameObject& ModelAsset::instantiate(Scene& scene, GameObject* parent) const {
  return Builder{*this, scene}.make(root_, parent, 0);
}

void ModelAsset::release() {
  for (auto& mesh : meshes_) mesh->release();
  // The materials are the same objects that existing renderers were given, so those lose their
  // texture too.
  for (auto& materials : meshMaterials_)
    for (auto& material : materials) material->setMainTexture(nullptr);
  for (auto& clip : clips_) clip->release();
  textures_.clear();
}

bool ModelAsset::inUse() const {
  // Each is held once here; materials also once per mesh list entry, textures once per
  // material that shows them.
  for (const auto& mesh : meshes_)
    if (mesh.use_count() > 1) return true;
  std::map<const Material*, long> ownUses;
  std::map<const Texture*, long> textureUses;
  for (const auto& materials : meshMaterials_)
    for (const auto& material : materials) {
      // The post-increment is 0 only on the first visit to a material, so its texture is counted
      // once however often the material is listed. A material in two entries gives ownUses 2 but
      // adds 1 to textureUses.
      if (ownUses[material.get()]++ == 0 && material->mainTexture())
        ++textureUses[material->mainTexture().get()];
    }
  // Needs a second pass: the counts are complete only after all lists have been walked.
  for (const auto& materials : meshMaterials_)
    for (const auto& material : materials)
      if (material.use_count() > ownUses[material.get()]) return true;
  // The 1 is the entry in textures_. With two distinct materials showing the texture, 3 references
  // are the asset's own and a fourth means outside use.
  for (const auto& texture : textures_)
    if (texture.use_count() > 1 + textureUses[texture.get()]) return true;
  for (const auto& clip : clips_)
    if (clip.use_count() > 1) return true;
  return false;
}

std::size_t ModelAsset::memoryBytes() const {
  std::size_t bytes = 0;
  for (const auto& mesh : meshes_) bytes += mesh->byteSize();
  // Capacity rather than size, so reserved but unused bytes count as well.
  for (const auto& texture : textures_) bytes += texture->pixels().capacity();
  return bytes;
}

}  // namespace engine
