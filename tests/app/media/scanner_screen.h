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
#include "ar/ar_engine.h"
#include "ar/scripted_ar_backend.h"
#include "codes/code_reader.h"
#include "codes/device_camera_controller.h"
#include "codes/scripted_decoder_backend.h"
#include "engine/device/recording_device_services.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "scenes/ar_scanning_scene.h"
#include "tests/support/frame_driver.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"

namespace mediatest {

class ScannerScreen {
 public:
  explicit ScannerScreen(const std::function<void(scenes::AppConfig&)>& adjust = {}) {
    config.barcodeSubmit = server.url("/barcode/submit");
    config.barcodeRecord = server.url("/record");
    config.targetSubmit = server.url("/target/submit");
    config.targetRecord = server.url("/record");
    if (adjust) adjust(config);
    auto recording = std::make_unique<engine::RecordingDeviceServices>();
    device = recording.get();
    runtime.setDevice(std::move(recording));
    runtime.registerScene(scenes::kArScanningSceneIndex, "AR scanning",
                          [this](engine::Scene& s) { scenes::buildArScanningScene(s, config); });
    runtime.loadSceneNow(scenes::kArScanningSceneIndex);
    arBackend.initialize();
    runtime.frame();
  }

  engine::GameObject& object(const std::string& path) const {
    engine::GameObject* o = runtime.scene()->findIncludingHidden(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  bool shown(const std::string& path) const { return object(path).activeSelf(); }
  std::string text(const std::string& path) const {
    return object(path).getComponent<engine::Label>()->text();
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
  // Taps the button on `path` as a visitor does: in the next frame's events phase.
  void press(const std::string& path) {
    runtime.post([this, path] { object(path).getComponent<engine::Button>()->press(); });
    runtime.frame();
  }
  // Frames until no web request is in flight and no routine waits on one, then one more frame.
  bool settle() {
    bool ok = testsupport::runUntilReal(runtime, [&] {
      return runtime.web().inFlight() == 0 && !runtime.scheduler().anyWaitingOnPending();
    });
    runtime.frame();
    return ok;
  }

  testsupport::HttpFixture server;
  testsupport::TempFolder install;
  scenes::AppConfig config;
  engine::Runtime runtime{install.str()};
  ar::ArEngine arEngine{runtime};
  ar::ScriptedArBackend& arBackend = arEngine.useBackend<ar::ScriptedArBackend>();
  codes::CodeReader codeReader{runtime};
  codes::ScriptedDecoderBackend& decoderBackend =
      codeReader.useBackend<codes::ScriptedDecoderBackend>();
  engine::RecordingDeviceServices* device = nullptr;
};

}  // namespace mediatest
