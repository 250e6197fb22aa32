#pragma once
// Where the screens' widgets are and how they look: rectangles on the 1080×1920 reference
// screen, colours, ring pictures and the buttons' captions. Only the looks: no field, binding or
// shown flag changes here. Each builder of a screen calls its layout last.
#include "engine/core/scene.h"

namespace scenes {

void layOutArScanningScene(engine::Scene& scene);
void layOutSectionsMenuScene(engine::Scene& scene);
void layOutStartScreenScene(engine::Scene& scene);

}  // namespace scenes
