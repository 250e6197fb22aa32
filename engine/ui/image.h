#pragma once
// An image widget of the UI: shows a sprite (or nothing) tinted by a colour, filled from 0 to 1.
// Whether it is drawn is the component's own enable flag together with its object's activity.
#include <memory>

#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/ui/color.h"

namespace engine {

class Image : public Component {
 public:
  Image() = default;
  explicit Image(std::shared_ptr<Sprite> sprite) : sprite_(std::move(sprite)) {}

  // The sprite shown; nullptr shows nothing.
  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void setSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }

  Color color() const { return color_; }
  void setColor(Color color) { color_ = color; }

  // How much of the image is drawn, 0 … 1; values outside are clamped and NaN counts as 0.
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float amount);

  // Simple draws the whole image; Filled draws the part that fillAmount sweeps, clockwise from
  // the top around the image's centre (progress rings and circles).
  enum class Type { Simple, Filled };
  Type type = Type::Simple;

  // Draws the sprite whole with its own proportions: as large as fits in the rectangle, centred,
  // the rest of the rectangle left empty (a product photo in a card's slot). Off stretches the
  // sprite over the rectangle. No effect without a sprite.
  bool preserveAspect = false;

 private:
  std::shared_ptr<Sprite> sprite_;
  Color color_ = Color::white;
  float fillAmount_ = 1;
};

}  // namespace engine
