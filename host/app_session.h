#pragma once
// One run of the app on the desktop, headless: the runtime on an install folder with a virtual
// clock, the web stack trusting the configuration's CA file, the AR engine with the scripted
// backend, recording device services, and the app's scenes by build index.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ar/ar_engine.h"
#include "ar/scripted_ar_backend.h"
#include "camera/camera_source.h"
#include "codes/code_reader.h"
#include "codes/scripted_decoder_backend.h"
#include "engine/core/frame_pacer.h"
#include "engine/device/recording_device_services.h"
#include "engine/runtime/runtime.h"
#include "host/window_background.h"
#include "host/window_screen.h"
#include "scenes/app_config.h"

namespace host {

// A run that cannot start as asked (unknown scene, missing CA file, bad step).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AppSession {
 public:
  struct Options {
    std::string installDir;  // holds data/, cache/ and settings.json of the install
    scenes::AppConfig config;
    double step = 1.0 / 60.0;     // seconds per frame of the virtual clock
    engine::ScreenSize screen{};  // the phone's screen in pixels
    bool realClock = false;       // frames on real time instead (a window, a camera)
    // The device services; recording ones when not set (a window adds the desktop's).
    std::function<std::unique_ptr<engine::RecordingDeviceServices>()> makeDevice = nullptr;
    // The camera the app looks through (--camera); none: only scripted pictures.
    std::optional<camera::CameraSpec> camera = std::nullopt;
  };

  explicit AppSession(Options options);
  ~AppSession();
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  // Loads the scene, initialises the cloud recognition and runs the first frame. Throws
  // UsageError for a build index the app does not have.
  void start(int sceneIndex);

  engine::Runtime& runtime() { return runtime_; }
  const engine::Runtime& runtime() const { return runtime_; }
  ar::ArEngine& arEngine() { return arEngine_; }
  ar::ScriptedArBackend& backend() { return backend_; }
  codes::CodeReader& codeReader() { return codeReader_; }
  codes::ScriptedDecoderBackend& decoderBackend() { return decoderBackend_; }
  const engine::RecordingDeviceServices& device() const { return *device_; }
  // The camera source of a run with --camera; nullptr otherwise.
  camera::CameraSource* cameraSource() const { return camera_.get(); }
  double step() const { return options_.step; }
  // Whether the app's clock is real time (a window, a run with a camera) rather than virtual.
  bool realTime() const { return options_.realClock; }
  // On real time, the engine's frame pacer for real hosts (60 frames a second, waiting on the web
  // stack between frames), whose beat stamps the app's frame times; nullptr on the virtual clock.
  // A frame run without asking it first reads the real time.
  engine::FramePacer* pacer() { return pacer_.get(); }
  // The screen as a visitor sees it now (the device's screen captures show the same); nullptr
  // without OpenGL. The first capture of a run with a camera waits for the camera's first frame.
  std::shared_ptr<engine::Texture> drawScreen();
  // The camera picture behind the screens (none without --camera), for every renderer of the run.
  const CameraBackground& cameraBackground() const { return background_; }
  CameraBackground& cameraBackground() { return background_; }
  const std::string& screenUnavailableReason() const { return screen_.unavailableReason(); }

  // An object of the current scene by name or "Parent/Child" path, hidden ones included.
  engine::GameObject* find(const std::string& path) const;
  // What the current scene was registered as ("AR scanning"); "" before start.
  const std::string& sceneName() const;
  // The current scene's build index; -1 before start.
  int sceneIndex() const;
  // The first scene of a run unless told otherwise: the start screen.
  static int defaultScene();

 private:
  codes::ScriptedDecoderBackend& installDecoder();
  ar::ScriptedArBackend& installArBackend();

  Options options_;
  std::unique_ptr<engine::FramePacer> pacer_;  // before the runtime, whose clock reads its beat
  engine::Runtime runtime_;
  std::unique_ptr<camera::CameraSource> camera_{
      options_.camera ? std::make_unique<camera::CameraSource>(*options_.camera) : nullptr};
  ar::ArEngine arEngine_{runtime_};
  ar::ScriptedArBackend& backend_;
  codes::CodeReader codeReader_{runtime_};
  // With a camera, codes are decoded in its frames, and scripted texts still come through.
  codes::ScriptedDecoderBackend& decoderBackend_{installDecoder()};
  engine::RecordingDeviceServices* device_ = nullptr;
  CameraBackground background_{runtime_, camera_.get()};
  OffscreenScreen screen_;
};

}  // namespace host
