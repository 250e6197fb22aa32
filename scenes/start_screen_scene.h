#pragma once
// The start screen, the first scene of the app: a touch anywhere shows the loader and leads on to
// the sections menu (build index 1); an emergency message with a restart button shows when the
// next scene did not come.
#include "engine/core/scene.h"

namespace scenes {

inline constexpr int kStartScreenSceneIndex = 2;

void buildStartScreenScene(engine::Scene& scene);

}  // namespace scenes
