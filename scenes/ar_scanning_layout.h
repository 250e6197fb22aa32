#pragma once
// Where the AR scanning screen's widgets are and how they look: rectangles on the 1080×1920
// reference screen, colours, ring pictures and the buttons' captions. Only the looks: no field,
// binding or shown flag changes here.
#include "engine/core/scene.h"

namespace scenes {

void layOutArScanningScene(engine::Scene& scene);

}  // namespace scenes
