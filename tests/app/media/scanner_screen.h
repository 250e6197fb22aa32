#pragma once
// The AR scanning screen with its code scanner on a runtime of its own: the scripted AR engine,
// the code reader with the scripted decoder backend, recording device services, and a loopback
// server standing in for the fair's web server (a test may point the configuration elsewhere).
// chooseMode() does what the menu does when a code mode is picked.
#include <functional>
#include <string>

#include "app/ar/cloud_content_manager.h"
#include "app/media/check_info_downloaded.h"
#include "app/media/qr_decode_test.h"
#include "app/shared/storage_layout.h"
#include "ar/ar_camera.h"
#include "codes/code_reader.h"
#include "codes/device_camera_controller.h"
#include "codes/scripted_decoder_backend.h"
#include "engine/ui/image.h"
#include "tests/support/app_screen.h"

namespace mediatest {

class ScannerScreen : public testsupport::WithFairServer, public testsupport::AppScreen {
 public:
  explicit ScannerScreen(const std::function<void(scenes::AppConfig&)>& adjust = {}) {
    config.barcodeSubmit = server.url("/barcode/submit");
    config.barcodeRecord = server.url("/record");
    config.targetSubmit = server.url("/target/submit");
    config.targetRecord = server.url("/record");
    if (adjust) adjust(config);
    registerArScanning();
    open(scenes::kArScanningSceneIndex);
  }

  std::shared_ptr<engine::Sprite> sprite(const std::string& path) const {
    return object(path).getComponent<engine::Image>()->sprite();
  }
  app::QRDecodeTest& scanner() const {
    return *object("qrScanner").getComponent<app::QRDecodeTest>();
  }
  app::CheckInfoDownloaded& card() const {
    return *object("ContentManager").getComponent<app::CheckInfoDownloaded>();
  }
  app::StorageLayout layout() { return app::StorageLayout(runtime.dataFolder()); }
  int loaderSetting() { return runtime.settings().getInt(app::StorageLayout::kLoaderKey); }

  // What the menu does for a code mode: the marker file (the other one goes), the AR camera
  // off, the scanner's camera on, the scanner shown.
  void chooseMode(std::string_view marker) {
    layout().writeMarker(marker);
    layout().deleteFile(marker == app::StorageLayout::kQrMarker ? app::StorageLayout::kBarcodeMarker
                                                                : app::StorageLayout::kQrMarker);
    object("ARCamera").getComponent<ar::ArCamera>()->setEnabled(false);
    object("qrCanvas").setActive(true);
    object("qrScanner").setActive(true);  // the menu layer hides it when the screen opens
    object("qrScanner").getComponent<codes::DeviceCameraController>()->setEnabled(true);
  }
  // The camera reads `text`; it reaches the scanner in the next frame's events phase.
  void decode(const std::string& text) {
    decoderBackend.pushText(text);
    runtime.frame();
  }

  ar::ScriptedArBackend& arBackend = backend;
  codes::CodeReader codeReader{runtime};
  codes::ScriptedDecoderBackend& decoderBackend =
      codeReader.useBackend<codes::ScriptedDecoderBackend>();
};

}  // namespace mediatest
