#pragma once
// A sprite: a rectangle of a texture with a pivot, shown by image widgets. The pivot is relative
// to the rectangle: (0, 0) its first corner, (0.5, 0.5) its centre, (1, 1) the opposite corner.
#include <memory>
#include <string>

#include "engine/assets/rect.h"
#include "engine/assets/texture.h"
#include "engine/assets/vec2.h"

namespace engine {

class Sprite {
 public:
  // A sprite over `rect` of `texture`. A null texture throws engine::NullReference; a rectangle
  // that is empty or not inside the texture throws std::invalid_argument.
  static std::shared_ptr<Sprite> create(std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot);
  // A sprite over the whole texture, from (0, 0) with the texture's width and height.
  static std::shared_ptr<Sprite> ofWholeTexture(std::shared_ptr<Texture> texture,
                                                Vec2 pivot = {0.5f, 0.5f});

  Sprite(std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  Rect rect() const { return rect_; }
  Vec2 pivot() const { return pivot_; }

 private:
  std::shared_ptr<Texture> texture_;
  Rect rect_;
  Vec2 pivot_;
  std::string name_;
};

}  // namespace engine
