/*
 * Reads a picture file whole and turns it into a centred sprite.
 */
#include "app/shared/load_sprite.h"

#include "engine/assets/texture.h"
#include "engine/storage/file_store.h"

namespace app {

std::shared_ptr<engine::Sprite> loadSprite(const std::string& path) {
  if (path.empty() || !engine::FileStore::fileExists(path)) return nullptr;
  auto bytes = engine::FileStore::readAllBytes(path);
  auto texture = engine::Texture::create(1, 1);
  texture->loadImage(bytes);
  // The size is read after loadImage; taken earlier, it would be 1×1.
  return engine::Sprite::create(
      texture, {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
      {0.5f, 0.5f});
}

}  // namespace app
