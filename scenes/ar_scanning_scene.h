#pragma once
// Build index 0: the AR scanning screen, with every object and field value its components expect
// from the scene. Objects that a component field holds are named after the field; a control that
// no field holds is named after the operation its press runs.
#include "engine/core/scene.h"
#include "scenes/app_config.h"

namespace scenes {

inline constexpr int kArScanningSceneIndex = 0;

void buildArScanningScene(engine::Scene& scene, const AppConfig& config);

}  // namespace scenes
