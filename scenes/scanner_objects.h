#pragma once
// The code scanner view and the article card of the AR scanning screen: the objects and field
// values of the code decoder, the scanner's camera controller, the scanner's controller
// QRDecodeTest and the product information panel CheckInfoDownloaded. Objects a field holds are
// named after the field ("qrScanner/txtScan", "ContentProduct/nutriTable"); a control that no
// field holds is named after its operation ("ShowTableResp", "qrScanner/Play").
//
// The menu layer switches to the scanner by name: "qrCanvas" (the scanner's canvas, hidden until
// a code mode is chosen), "qrScanner" (the scanner's object with the CodeDecoder and the
// DeviceCameraController, whose enable flag switches the scanner's camera; disabled at start).
// The article card "qrCanvas/ContentProduct" comes after the scanner on its canvas, so it covers
// the scanner while it is open.
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "scenes/app_config.h"

namespace app {
class Actions;
}

namespace scenes {

void addScannerObjects(engine::Scene& scene, const AppConfig& config, app::Actions& actions);

}  // namespace scenes
