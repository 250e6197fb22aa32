#pragma once
// The camera picture behind the app's screens, for every output alike (the window, headless
// captures and recordings, the app's own screenshots): the newest frame of the run's camera
// source while the camera the current screen uses runs, and none otherwise, which the renderer
// draws as its neutral background.
//
// "The camera the screen uses runs": the AR engine's camera component is enabled and active (the
// AR scanning screen, the sections menu's AR view), or the code scanner's camera is open (its
// camera controller or the decoder's start switched it on). No source, a released camera (the
// main menu switches the AR camera off for the scanner and back), a screen without a camera (the
// start screen): no picture.
//
// The frame is taken once a frame, in the engine's events phase, so everything drawn for one app
// frame shows the same camera picture and the renderer's fingerprint changes exactly when a new
// camera frame was taken: a still camera leaves an idle window idle, a live one redraws at its
// rate. A source that stopped leaves its last picture on screen, as the app keeps running on it,
// with kStoppedNotice across it (on the neutral background when it never gave a picture): the
// visitor sees that the camera, not the app, stopped. Why it stopped is in the log line the
// source wrote.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "camera/camera_source.h"
#include "engine/core/engine.h"
#include "engine/render/gl_renderer.h"

namespace host {

class CameraBackground {
 public:
  // `source` may be nullptr (a run without --camera): then there is never a picture. Both must
  // outlive this object; it takes frames in `engine`'s events phase while it lives.
  CameraBackground(engine::Engine& engine, camera::CameraSource* source);
  CameraBackground(const CameraBackground&) = delete;
  CameraBackground& operator=(const CameraBackground&) = delete;

  static constexpr const char* kStoppedNotice = "La cámara se ha detenido: no llegan imágenes.";

  // The picture to draw behind the current screen now, or std::nullopt.
  std::optional<engine::BackgroundPicture> picture() const;
  // picture(), as the renderer asks for it.
  engine::GlRenderer::BackgroundSource source() const {
    return [this] { return picture(); };
  }
  // Waits (at most `limit` of real time, and only the first time it is called) for the source's
  // first frame when none was taken yet and the screen's camera runs, and takes it: a headless
  // capture made right after the start shows the camera rather than the grey it would show for
  // the few milliseconds a camera takes to open. Returns whether there is a picture now.
  bool awaitFirstFrame(std::chrono::milliseconds limit);

  // Whether the camera that `engine`'s current screen uses runs (see above).
  static bool screenCameraRuns(const engine::Engine& engine);

 private:
  void takeFrame();

  engine::Engine& engine_;
  camera::CameraSource* source_;
  std::shared_ptr<const camera::Frame> frame_;
  std::uint64_t seen_ = 0;
  bool awaited_ = false;
  std::shared_ptr<CameraBackground*> alive_;  // the engine's events phase reaches this through it
};

}  // namespace host
