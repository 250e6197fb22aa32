#pragma once
// The app's screens on a runtime of their own: the start screen, the sections menu and the AR
// scanning screen with its menu layer, registered by build index as the host registers them, on a
// real install folder, with the scripted AR engine and recording device services.
#include <memory>
#include <stdexcept>
#include <string>

#include "ar/ar_engine.h"
#include "ar/scripted_ar_backend.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/device/recording_device_services.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "scenes/ar_scanning_scene.h"
#include "scenes/sections_menu_scene.h"
#include "scenes/start_screen_scene.h"
#include "tests/support/frame_driver.h"
#include "tests/support/temp_folder.h"

namespace shelltest {

class ShellApp {
 public:
  // `withSectionsMenu` false leaves scene 1 out of the build (a start screen whose next scene
  // never comes).
  explicit ShellApp(bool withSectionsMenu = true) {
    auto recording = std::make_unique<engine::RecordingDeviceServices>();
    device = recording.get();
    runtime.setDevice(std::move(recording));
    runtime.registerScene(scenes::kArScanningSceneIndex, "AR scanning",
                          [this](engine::Scene& s) { scenes::buildArScanningScene(s, config); });
    if (withSectionsMenu)
      runtime.registerScene(
          scenes::kSectionsMenuSceneIndex, "sections menu",
          [this](engine::Scene& s) { scenes::buildSectionsMenuScene(s, config); });
    runtime.registerScene(scenes::kStartScreenSceneIndex, "start", scenes::buildStartScreenScene);
  }

  // Loads the scene at once and runs one frame.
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
  std::string spriteName(const std::string& path) const {
    const auto& sprite = component<engine::Image>(path).sprite();
    return sprite ? sprite->name() : "";
  }
  // Presses the button as a tap does: in the events phase of the next frame, which runs.
  void press(const std::string& path) {
    runtime.post([this, path] { component<engine::Button>(path).press(); }, "press " + path);
    runtime.frame();
  }
  int sceneIndex() const { return runtime.scene()->buildIndex(); }
  std::string dataPath(const std::string& name = "") { return runtime.dataFolder().path() + name; }

  testsupport::TempFolder install;
  scenes::AppConfig config;
  engine::Runtime runtime{install.str()};
  ar::ArEngine arEngine{runtime};
  ar::ScriptedArBackend& backend = arEngine.useBackend<ar::ScriptedArBackend>();
  engine::RecordingDeviceServices* device = nullptr;
};

}  // namespace shelltest
