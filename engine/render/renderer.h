#pragma once
// A renderer: draws its object with a material, on the object's layer.
//
// Enabled flag: the component's own flag (Component::enabled / setEnabled). It can be set on the
// renderers of hidden objects too; setting it there changes only the flag. A renderer draws while
// it is enabled and its object is active in the scene (isVisible).
#include <memory>

#include "engine/core/component.h"
#include "engine/render/material.h"

namespace engine {

class Renderer : public Component {
 public:
  // Starts with a fresh material of its own.
  Renderer();
  explicit Renderer(std::shared_ptr<Material> material);

  // The material drawn with; may be nullptr only when set so.
  const std::shared_ptr<Material>& material() const { return material_; }
  void setMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }

  // The object's layer (GameObject::layer); see layers.h for names.
  int layer() const;
  void setLayer(int layer);

  // Enabled and its object active in the scene.
  bool isVisible() const { return isActiveAndEnabled(); }

 private:
  std::shared_ptr<Material> material_;
};

}  // namespace engine
