#pragma once
// The AR scanning screen with a tracked target in front of the camera, for the 3D content tests:
// bundles served by the loopback server, kind-10 records dispatched, fingers on the screen and
// the model's parts found by name.
#include <string>
#include <vector>

#include "app/content/ib_asset_bundle_manager.h"
#include "engine/anim/animator.h"
#include "engine/assets/image_encoding.h"
#include "engine/assets/texture.h"
#include "engine/core/log.h"
#include "engine/math/transform.h"
#include "engine/render/camera.h"
#include "tests/app/ar/scan_screen.h"
#include "tests/app/content/model_fixture.h"

namespace contenttest {

class ModelScreen {
 public:
  ModelScreen() {
    // The bundle table lives as long as the process: every test starts with it empty.
    app::IBAssetBundleManager::UnloadAll();
    engine::Log::instance().clear();
    auto picture = engine::Texture::create(16, 9);
    picture->fill({90, 30, 60, 255});
    const auto jpeg = engine::encodeJpeg(*picture);
    screen.server.route("/images/stand.jpg",
                        testsupport::Reply{.body = std::string(jpeg.begin(), jpeg.end()),
                                           .contentType = "image/jpeg"});
    screen.status(ar::TrackingStatus::Tracked);
  }
  ~ModelScreen() { app::IBAssetBundleManager::UnloadAll(); }

  // Serves `bytes` at `path` and returns its address.
  std::string serve(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    screen.server.route(
        path, testsupport::Reply{.body = asText(bytes), .contentType = "application/octet-stream"});
    return screen.server.url(path);
  }
  static std::string record(const std::string& bundleUrl, const std::string& standUrl) {
    return R"({"data":{"TargetId":7,"AwarenessType":10,"AssetAndroid":")" + bundleUrl +
           R"(","AssetJPG":")" + standUrl + R"("},"status":"ok"})";
  }
  // Dispatches a kind-10 record for the bundle at `bundleUrl` (with a stand picture).
  void dispatch(const std::string& bundleUrl) {
    screen.actions().ReadJson(record(bundleUrl, screen.server.url("/images/stand.jpg")));
  }
  // Serves and dispatches the bundle, then runs until the loads have settled.
  void load(const std::vector<std::uint8_t>& bundleBytes,
            const std::string& path = "/b/stand.bundle") {
    dispatch(serve(path, bundleBytes));
    screen.settle();
  }

  engine::GameObject* find(const std::string& path) const {
    return screen.runtime.scene()->findIncludingHidden(path);
  }
  engine::GameObject& model() const { return screen.object("CloudTarget/model"); }
  // Where the object's origin shows on the screen.
  engine::Vec2 pointOf(const std::string& path) const {
    const engine::Camera* camera = engine::Camera::main(screen.runtime);
    const engine::Vec3 p = camera->worldToScreenPoint(engine::worldPosition(screen.object(path)));
    return {p.x, p.y};
  }
  int value(const std::string& path = "Stand") const {
    return screen.object(path).getComponent<engine::Animator>()->getInteger("Value");
  }

  // --- fingers, one frame per step ---
  void tap(engine::Vec2 at) {
    input().fingerDown(0, at);
    screen.runtime.frame();
    input().fingerUp(0);
    screen.runtime.frame();
  }
  void drag(engine::Vec2 from, engine::Vec2 to, int frames) {
    input().fingerDown(0, from);
    screen.runtime.frame();
    for (int i = 1; i <= frames; ++i) {
      const float f = static_cast<float>(i) / static_cast<float>(frames);
      input().fingerMove(0, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
      screen.runtime.frame();
    }
    input().fingerUp(0);
    screen.runtime.frame();
  }
  engine::TouchInput& input() { return screen.runtime.touchInput(); }
  int logLinesContaining(const std::string& part) const {
    int n = 0;
    for (const auto& line : engine::Log::instance().lines())
      n += line.message.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  apptest::ScanScreen screen;
};

}  // namespace contenttest
