#pragma once
// A widget that shows a whole texture (no sprite), tinted by a colour: picture previews.
#include <memory>

#include "engine/assets/texture.h"
#include "engine/core/component.h"
#include "engine/ui/color.h"

namespace engine {

class RawImage : public Component {
 public:
  // The texture shown; nullptr shows nothing.
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void setTexture(std::shared_ptr<Texture> texture) { texture_ = std::move(texture); }

  Color color() const { return color_; }
  void setColor(Color color) { color_ = color; }

 private:
  std::shared_ptr<Texture> texture_;
  Color color_ = Color::white;
};

}  // namespace engine
