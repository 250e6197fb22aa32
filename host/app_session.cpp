/*
 * Assembles a whole run of the app from its options and takes it to its first frame. The
 * constructor builds the pacer, runtime, camera, AR engine and code reader in member order, then
 * hands the device services and the three scene builders to the runtime. start() loads one scene,
 * initialises recognition and runs a frame; until a scene is loaded, the lookups answer with "",
 * -1 or nullptr. Screen captures asked for by the device services come back through drawScreen().
 */
#include "host/app_session.h"

#include <cmath>

#include "ar/camera_ar_backend.h"
#include "codes/camera_decoder_backend.h"
#include "engine/core/scene.h"
#include "scenes/ar_scanning_scene.h"
#include "scenes/sections_menu_scene.h"
#include "scenes/start_screen_scene.h"

namespace host {

namespace {

double checkedStep(double step) {
  // NaN is false in both comparisons, so isfinite is what stops it. A step of exactly 1 passes, 0
  // does not.
  if (!std::isfinite(step) || step <= 0 || step > 1)
    throw UsageError("the frame step must be more than 0 and at most 1 second");
  return step;
}

// On real time `pacer` must not be null, and o.step is neither read nor checked.
std::unique_ptr<engine::Clock> clockOf(const AppSession::Options& o, engine::FramePacer* pacer) {
  if (o.realClock) return std::make_unique<engine::PacedClock>(*pacer);
  return std::make_unique<engine::VirtualClock>(checkedStep(o.step));
}

}  // namespace

AppSession::AppSession(Options options)
    : options_(std::move(options)),
      pacer_(options_.realClock ? std::make_unique<engine::FramePacer>(
                                      60,
                                      [this](engine::FramePacer::Clock::duration limit) {
                                        // runtime_ is constructed after the pacer, so this body
                                        // may run only once that has happened; building the pacer
                                        // merely stores it.
                                        return runtime_.waitForWeb(limit);
                                      })
                                : nullptr),
      runtime_(options_.installDir, clockOf(options_, pacer_.get())),
      backend_(installArBackend()) {
  if (options_.screen.width <= 0 || options_.screen.height <= 0)
    throw UsageError("the screen must be at least 1×1 pixels");
  runtime_.setScreen(options_.screen);
  runtime_.web().setCaFile(options_.config.caFile);
  if (camera_) camera_->attach(runtime_);
  screen_.setBackgroundSource(background_.source());
  auto device = options_.makeDevice ? options_.makeDevice()
                                    : std::make_unique<engine::RecordingDeviceServices>();
  // The pointer is taken before ownership moves to the runtime below; device() reads through it
  // afterwards.
  device_ = device.get();
  device_->setScreenSource([this] { return drawScreen(); });
  runtime_.setDevice(std::move(device));
  runtime_.registerScene(scenes::kArScanningSceneIndex, "AR scanning", [this](engine::Scene& s) {
    // The builder runs when the scene is loaded, not here, and reads options_ through `this`; the
    // session can be neither copied nor moved, so that pointer holds.
    scenes::buildArScanningScene(s, options_.config);
  });
  runtime_.registerScene(
      scenes::kSectionsMenuSceneIndex, "sections menu",
      [this](engine::Scene& s) { scenes::buildSectionsMenuScene(s, options_.config); });
  runtime_.registerScene(scenes::kStartScreenSceneIndex, "start", scenes::buildStartScreenScene);
}

AppSession::~AppSession() = default;

// With a camera, logos are recognised in its frames by the fair server, and scripted results
// still come through.
ar::ScriptedArBackend& AppSession::installArBackend() {
  // camera_ and arEngine_ are declared before backend_, whose initialiser calls this. Declaring
  // backend_ above them would read members not yet constructed.
  if (!camera_) return arEngine_.useBackend<ar::ScriptedArBackend>();
  return arEngine_
      .useBackend<ar::CameraArBackend>(
          *camera_, ar::CameraArBackend::Options{.endpoint = options_.config.recognition,
                                                 .caFile = options_.config.caFile,
                                                 .fieldOfView = options_.config.cameraFov})
      .scripted();
}

codes::ScriptedDecoderBackend& AppSession::installDecoder() {
  // Called from the initialiser of decoderBackend_, so camera_ and codeReader_ must stay declared
  // above it.
  if (!camera_) return codeReader_.useBackend<codes::ScriptedDecoderBackend>();
  return codeReader_.useBackend<codes::CameraDecoderBackend>(*camera_).scripted();
}

void AppSession::start(int sceneIndex) {
  // Checked before anything is loaded, so an unknown index leaves the session as it was.
  if (!runtime_.hasScene(sceneIndex))
    throw UsageError("there is no scene " + std::to_string(sceneIndex) +
                     " (this build has scene 0, the AR scanning screen; 1, the sections menu; " +
                     std::to_string(scenes::kStartScreenSceneIndex) + ", the start screen)");
  runtime_.loadSceneNow(sceneIndex);
  backend_.initialize();
  runtime_.frame();
}

std::shared_ptr<engine::Texture> AppSession::drawScreen() {
  background_.awaitFirstFrame(std::chrono::seconds(2));
  return screen_.draw(runtime_);
}

int AppSession::defaultScene() {
  return scenes::kStartScreenSceneIndex;
}

const std::string& AppSession::sceneName() const {
  // The function returns a reference, so the empty name needs storage that outlives the call.
  static const std::string none;
  return runtime_.scene() ? runtime_.scene()->name() : none;
}

int AppSession::sceneIndex() const {
  return runtime_.scene() ? runtime_.scene()->buildIndex() : -1;
}

engine::GameObject* AppSession::find(const std::string& path) const {
  engine::Scene* scene = runtime_.scene();
  return scene ? scene->findIncludingHidden(path) : nullptr;
}

}  // namespace host
