#pragma once
// The menu layer of the AR scanning screen (build index 0): the header with the scan modes' marks
// and title, the menu panel and its sub-panels, the instructions pager, the settings with cache
// clearing, the scene-load indicator and the first-run walkthrough. Added to a scene that already
// holds the screen's camera, controller and canvas; objects that the code scanner and the article
// card own (qrCanvas, qrScanner, nutriInfo) are used when the scene has them and made otherwise.
#include "engine/core/scene.h"
#include "scenes/app_config.h"

namespace scenes {

void addMenuObjects(engine::Scene& scene, const AppConfig& config);

}  // namespace scenes
