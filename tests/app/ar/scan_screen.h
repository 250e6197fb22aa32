#pragma once
// The AR scanning screen on a runtime of its own, with the scripted AR engine and a loopback
// server standing in for the fair's web server.
#include <functional>
#include <string>

#include "app/ar/cloud_content_manager.h"
#include "ar/ar_engine.h"
#include "ar/scripted_ar_backend.h"
#include "engine/device/recording_device_services.h"
#include "engine/render/renderer.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/button.h"
#include "scenes/ar_scanning_scene.h"
#include "tests/support/frame_driver.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"

namespace apptest {

class ScanScreen {
 public:
  explicit ScanScreen(std::string serverBase = "") {
    if (serverBase.empty()) serverBase = server.baseUrl();
    config.targetSubmit = serverBase + "/target/submit";
    config.targetRecord = serverBase + "/record";
    start();
  }

  // The screen with its configuration changed by `adjust` before the scene is built; an extra
  // CA file in the configuration is trusted by the web stack, as the host does.
  explicit ScanScreen(const std::function<void(scenes::AppConfig&)>& adjust) {
    config.targetSubmit = server.url("/target/submit");
    config.targetRecord = server.url("/record");
    adjust(config);
    if (!config.caFile.empty()) runtime.web().setCaFile(config.caFile);
    start();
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
  app::CloudContentManager& actions() const {
    return *object("ContentManager").getComponent<app::CloudContentManager>();
  }
  std::shared_ptr<engine::Texture> planeTexture() const {
    return object("ImageD").getComponent<engine::Renderer>()->material()->mainTexture();
  }
  std::string dataFile(const std::string& name) { return runtime.dataFolder().path() + name; }

  void recognise(const std::string& id, const std::string& name) {
    backend.pushSearchResult({name, id, std::string("stand B12"), 3, "0x1"});
    runtime.frame();
  }
  void status(ar::TrackingStatus s) {
    backend.setStatus("CloudTarget", s);
    runtime.frame();
  }
  void press(const std::string& path) { object(path).getComponent<engine::Button>()->press(); }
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
  ar::ScriptedArBackend& backend = arEngine.useBackend<ar::ScriptedArBackend>();
  engine::RecordingDeviceServices* device = nullptr;

 private:
  // Recording device services, scene 0 built from `config`, the cloud recognition initialised,
  // one frame.
  void start() {
    auto recording = std::make_unique<engine::RecordingDeviceServices>();
    device = recording.get();
    runtime.setDevice(std::move(recording));
    runtime.registerScene(scenes::kArScanningSceneIndex, "AR scanning",
                          [this](engine::Scene& s) { scenes::buildArScanningScene(s, config); });
    runtime.loadSceneNow(scenes::kArScanningSceneIndex);
    backend.initialize();
    runtime.frame();
  }
};

}  // namespace apptest
