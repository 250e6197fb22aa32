#pragma once
// The app's scenes on a runtime of their own: a real install folder, the scripted AR engine and
// recording device services, with lookups of the scene's objects by path. The screens' fixtures
// (the AR scanning screen, the code scanner, the shell's screens) and the screens' benchmarks build
// on it. Header only: a program that includes it links the app's scenes (app_scenes).
#include <memory>
#include <stdexcept>
#include <string>

#include "ar/ar_engine.h"
#include "ar/scripted_ar_backend.h"
#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/device/recording_device_services.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "scenes/app_config.h"
#include "scenes/ar_scanning_scene.h"
#include "tests/support/frame_driver.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

class AppScreen {
 public:
  // On virtual time unless given another clock (a benchmark's real one).
  explicit AppScreen(
      std::unique_ptr<engine::Clock> clock = std::make_unique<engine::VirtualClock>())
      : runtime(install.str(), std::move(clock)) {
    auto recording = std::make_unique<engine::RecordingDeviceServices>();
    device = recording.get();
    runtime.setDevice(std::move(recording));
  }

  // Registers the AR scanning screen (build index 0), built from `config` as it is when loaded.
  void registerArScanning() {
    runtime.registerScene(scenes::kArScanningSceneIndex, "AR scanning",
                          [this](engine::Scene& s) { scenes::buildArScanningScene(s, config); });
  }
  // Loads the scene at once, initialises the AR engine's cloud recognition and runs one frame.
  void open(int buildIndex) {
    runtime.loadSceneNow(buildIndex);
    backend.initialize();
    runtime.frame();
  }

  engine::GameObject& object(const std::string& path) const {
    engine::GameObject* o = runtime.scene()->findIncludingHidden(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  template <class T>
  T& component(const std::string& path) const {
    T* c = object(path).getComponent<T>();
    if (!c) throw std::runtime_error("no such component on " + path);
    return *c;
  }
  bool shown(const std::string& path) const { return object(path).activeSelf(); }
  std::string text(const std::string& path) const { return component<engine::Label>(path).text(); }

  // Presses the button as a tap does: in the events phase of the next frame, which runs.
  void press(const std::string& path) {
    runtime.post([this, path] { component<engine::Button>(path).press(); }, "press " + path);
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

  testsupport::TempFolder install;
  scenes::AppConfig config;
  engine::Runtime runtime;
  ar::ArEngine arEngine{runtime};
  ar::ScriptedArBackend& backend = arEngine.useBackend<ar::ScriptedArBackend>();
  engine::RecordingDeviceServices* device = nullptr;
};

// A loopback server standing in for the fair's web server; a screen's fixture lists it as its
// first base, so the server starts before the runtime and stops after it.
struct WithFairServer {
  testsupport::HttpFixture server;
};

}  // namespace testsupport
