/*
 * Validation sits in the constructor, which both factories reach through create(). A sprite that
 * exists therefore had a texture and a rectangle inside it when it was made.
 */
#include "engine/assets/sprite.h"

#include <stdexcept>

#include "engine/core/failures.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::create(std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot) {
  return std::make_shared<Sprite>(std::move(texture), rect, pivot);
}

std::shared_ptr<Sprite> Sprite::ofWholeTexture(std::shared_ptr<Texture> texture, Vec2 pivot) {
  // Checked here as well, because the size is read before the constructor runs.
  if (!texture) throw NullReference("A sprite needs a texture.");
  const Rect whole{0, 0, static_cast<float>(texture->width()),
                   static_cast<float>(texture->height())};
  return create(std::move(texture), whole, pivot);
}

Sprite::Sprite(std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot)
    : texture_(std::move(texture)), rect_(rect), pivot_(pivot) {
  // Tests the member, since the parameter has already been moved from.
  if (!texture_) throw NullReference("A sprite needs a texture.");
  // Written so that NaN fails every test.
  const bool inside = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                      rect.x + rect.width <= static_cast<float>(texture_->width()) &&
                      rect.y + rect.height <= static_cast<float>(texture_->height());
  // Touching the far edge is allowed: in a texture 64 wide, x 54 with width 10 passes, x 60 does
  // not.
  if (!inside)
    throw std::invalid_argument("Could not create sprite: the rectangle is not inside the texture");
}

}  // namespace engine
