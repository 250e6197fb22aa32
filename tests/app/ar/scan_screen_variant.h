#pragma once
// Helpers for tests of the AR scanning screen that need a scene whose field values differ from
// the built one, and real picture bytes.
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ar/cloud_content_manager.h"
#include "app/ar/cloud_recognition_handler.h"
#include "app/ar/cloud_target_event_handler.h"
#include "engine/assets/image_encoding.h"
#include "engine/assets/texture.h"
#include "tests/app/ar/scan_screen.h"

namespace apptest {

// Loads the AR scanning screen anew on the fixture's runtime; `change` runs after the scene is
// built and before any creation step, as a scene with other field values would be.
inline void reloadScanScreen(ScanScreen& screen,
                             const std::function<void(engine::Scene&)>& change) {
  const scenes::AppConfig& config = screen.config;
  screen.runtime.registerScene(scenes::kArScanningSceneIndex, "AR scanning",
                               [&config, change](engine::Scene& s) {
                                 scenes::buildArScanningScene(s, config);
                                 if (change) change(s);
                               });
  screen.runtime.loadSceneNow(scenes::kArScanningSceneIndex);
  screen.runtime.frame();
}

template <class T>
T& componentIn(engine::Scene& s, const std::string& path) {
  engine::GameObject* o = s.findIncludingHidden(path);
  if (!o) throw std::runtime_error("no object " + path);
  T* t = o->getComponent<T>();
  if (!t) throw std::runtime_error("no component on " + path);
  return *t;
}

inline app::CloudTargetEventHandler& trackingOf(const ScanScreen& screen) {
  return *screen.object("CloudTarget").getComponent<app::CloudTargetEventHandler>();
}
inline app::CloudRecognitionHandler& recognitionOf(const ScanScreen& screen) {
  return *screen.object("CloudRecognition").getComponent<app::CloudRecognitionHandler>();
}

// The three picture fetches of the scan screen controller.
enum class Fetch { Image, Logo, Product };

inline const char* fetchName(Fetch which) {
  switch (which) {
    case Fetch::Image:
      return "2D image";
    case Fetch::Logo:
      return "stand image";
    case Fetch::Product:
      return "product picture";
  }
  return "?";
}

// Calls the fetch's entry with `url`.
inline void fetch(app::Actions& actions, Fetch which, const std::string& url) {
  switch (which) {
    case Fetch::Image:
      actions.Download2DModel(url);
      break;
    case Fetch::Logo:
      actions.DownloadLogo(url);
      break;
    case Fetch::Product:
      actions.DownloadProduct(url);
      break;
  }
}

// A picture of w × h pixels of one colour.
inline std::shared_ptr<engine::Texture> pictureOf(int width, int height,
                                                  std::array<std::uint8_t, 4> rgba = {200, 120, 40,
                                                                                      255}) {
  auto texture = engine::Texture::create(width, height);
  texture->fill(rgba);
  return texture;
}
inline std::string jpegBytes(int width, int height) {
  auto bytes = engine::encodeJpeg(*pictureOf(width, height));
  return std::string(bytes.begin(), bytes.end());
}
inline std::string pngBytes(int width, int height) {
  auto bytes = engine::encodePng(*pictureOf(width, height, {10, 200, 90, 255}));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace apptest
