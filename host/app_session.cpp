#include "host/app_session.h"

#include <cmath>

#include "engine/core/scene.h"
#include "scenes/ar_scanning_scene.h"

namespace host {

namespace {

double checkedStep(double step) {
  if (!std::isfinite(step) || step <= 0 || step > 1)
    throw UsageError("the frame step must be more than 0 and at most 1 second");
  return step;
}

std::unique_ptr<engine::Clock> clockOf(const AppSession::Options& o) {
  if (o.realClock) return std::make_unique<engine::RealClock>();
  return std::make_unique<engine::VirtualClock>(checkedStep(o.step));
}

}  // namespace

AppSession::AppSession(Options options)
    : options_(std::move(options)),
      runtime_(options_.installDir, clockOf(options_)),
      backend_(arEngine_.useBackend<ar::ScriptedArBackend>()) {
  runtime_.web().setCaFile(options_.config.caFile);
  auto device = options_.makeDevice ? options_.makeDevice()
                                    : std::make_unique<engine::RecordingDeviceServices>();
  device_ = device.get();
  device_->setScreenSource([this] { return drawScreen(); });
  runtime_.setDevice(std::move(device));
  runtime_.registerScene(scenes::kArScanningSceneIndex, "AR scanning", [this](engine::Scene& s) {
    scenes::buildArScanningScene(s, options_.config);
  });
}

AppSession::~AppSession() = default;

void AppSession::start(int sceneIndex) {
  if (!runtime_.hasScene(sceneIndex))
    throw UsageError("there is no scene " + std::to_string(sceneIndex) +
                     " (this build has scene 0, the AR scanning screen)");
  engine::Scene& scene = runtime_.loadSceneNow(sceneIndex);
  sceneName_ = scene.name();
  sceneIndex_ = sceneIndex;
  backend_.initialize();
  runtime_.frame();
}

engine::GameObject* AppSession::find(const std::string& path) const {
  engine::Scene* scene = runtime_.scene();
  return scene ? scene->findIncludingHidden(path) : nullptr;
}

}  // namespace host
