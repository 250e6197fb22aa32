#pragma once
// The app's screens on a runtime of their own: the start screen, the sections menu and the AR
// scanning screen with its menu layer, registered by build index as the host registers them, on a
// real install folder, with the scripted AR engine and recording device services.
#include <string>

#include "engine/ui/image.h"
#include "scenes/sections_menu_scene.h"
#include "scenes/start_screen_scene.h"
#include "tests/support/app_screen.h"

namespace shelltest {

class ShellApp : public testsupport::AppScreen {
 public:
  // `withSectionsMenu` false leaves scene 1 out of the build (a start screen whose next scene
  // never comes).
  explicit ShellApp(bool withSectionsMenu = true) {
    registerArScanning();
    if (withSectionsMenu)
      runtime.registerScene(
          scenes::kSectionsMenuSceneIndex, "sections menu",
          [this](engine::Scene& s) { scenes::buildSectionsMenuScene(s, config); });
    runtime.registerScene(scenes::kStartScreenSceneIndex, "start", scenes::buildStartScreenScene);
  }

  std::string spriteName(const std::string& path) const {
    const auto& sprite = component<engine::Image>(path).sprite();
    return sprite ? sprite->name() : "";
  }
  int sceneIndex() const { return runtime.scene()->buildIndex(); }
  std::string dataPath(const std::string& name = "") { return runtime.dataFolder().path() + name; }
};

}  // namespace shelltest
