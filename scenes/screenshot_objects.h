#pragma once
// The screenshot objects of the AR scanning screen: the screenshot button's binding and, inside
// the preview panels the controller holds (bgPreview, bgPreviewBC, whichever exist), the picture
// widget and the share and close buttons.
#include "engine/core/scene.h"

namespace app {
class Actions;
}

namespace scenes {

// Call once the controller's fields are set.
void addScreenshotObjects(engine::Scene& scene, app::Actions& actions);

}  // namespace scenes
