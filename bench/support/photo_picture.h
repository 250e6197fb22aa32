#pragma once
// A photo-like side × side picture for the picture benchmarks: smooth gradients with a little
// noise (fixed seed), so its JPEG has a realistic size.
#include "engine/assets/texture.h"

namespace fairbench {

engine::Texture photoPicture(int side);

}  // namespace fairbench
