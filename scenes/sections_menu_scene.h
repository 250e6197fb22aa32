#pragma once
// Build index 1, the screen after the start screen: the sections menu over the camera view. Three
// product-family sections with their panels and header logos, an entry into AR recognition and
// the way back, the manual, questions, settings and terms panels, the menu's video player, and a
// control that goes on to the AR scanning screen (build index 0).
#include "engine/core/scene.h"
#include "scenes/app_config.h"

namespace scenes {

inline constexpr int kSectionsMenuSceneIndex = 1;

void buildSectionsMenuScene(engine::Scene& scene, const AppConfig& config);

}  // namespace scenes
