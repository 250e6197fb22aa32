#pragma once
// A sprite from a picture file: nothing when the path is empty or no file is there; otherwise the
// file decoded into a new texture (made 1×1 and sized by decoding) and a sprite over the whole
// texture with its pivot at the centre. Bytes that do not decode leave the 1×1 texture.
#include <memory>
#include <string>

#include "engine/assets/sprite.h"

namespace app {

std::shared_ptr<engine::Sprite> loadSprite(const std::string& path);

}  // namespace app
