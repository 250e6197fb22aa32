#pragma once
// A material: the main texture and the colour a renderer draws with.
#include <memory>
#include <string>
#include <utility>

#include "engine/assets/texture.h"
#include "engine/ui/color.h"

namespace engine {

class Material {
 public:
  static std::shared_ptr<Material> create(std::string name = "Default-Material");
  Material() = default;
  explicit Material(std::string name) : name_(std::move(name)) {}

  // nullptr when the material has no main texture.
  const std::shared_ptr<Texture>& mainTexture() const { return mainTexture_; }
  void setMainTexture(std::shared_ptr<Texture> texture) { mainTexture_ = std::move(texture); }

  Color color() const { return color_; }
  void setColor(Color color) { color_ = color; }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  std::shared_ptr<Texture> mainTexture_;
  Color color_ = Color::white;
  std::string name_ = "Default-Material";
};

}  // namespace engine
