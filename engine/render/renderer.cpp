/*
 * Sets up a renderer's material and passes layer reads and writes to the game object, which holds
 * the only copy.
 */
#include "engine/render/renderer.h"

#include "engine/core/game_object.h"

namespace engine {

Renderer::Renderer() : material_(Material::create()) {}

Renderer::Renderer(std::shared_ptr<Material> material) : material_(std::move(material)) {}

int Renderer::layer() const {
  return gameObject().layer;
}

void Renderer::setLayer(int layer) {
  gameObject().layer = layer;
}

}  // namespace engine
