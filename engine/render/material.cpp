/*
 * Makes a shared material, moving the given name into it.
 */
#include "engine/render/material.h"

namespace engine {

std::shared_ptr<Material> Material::create(std::string name) {
  return std::make_shared<Material>(std::move(name));
}

}  // namespace engine
