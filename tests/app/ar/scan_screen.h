#pragma once
// The AR scanning screen on a runtime of its own, with the scripted AR engine and a loopback
// server standing in for the fair's web server.
#include <functional>
#include <string>

#include "app/ar/cloud_content_manager.h"
#include "engine/render/renderer.h"
#include "tests/support/app_screen.h"

namespace apptest {

class ScanScreen : public testsupport::WithFairServer, public testsupport::AppScreen {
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
  // Presses the button at once, outside a frame.
  void press(const std::string& path) { object(path).getComponent<engine::Button>()->press(); }

 private:
  // Scene 0 built from `config`, the cloud recognition initialised, one frame.
  void start() {
    registerArScanning();
    open(scenes::kArScanningSceneIndex);
  }
};

}  // namespace apptest
