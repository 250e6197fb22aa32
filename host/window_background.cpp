/*
 * Picks the camera picture drawn behind the screen. An event source registered with the engine
 * takes the source's newest frame into frame_, and picture() later describes that frame to the
 * renderer without copying its pixels. Both steps first ask whether the current screen's camera
 * runs, so a camera released between them hides the held frame at once. seen_ is the number of the
 * last frame taken, from which a poll asks only for something newer.
 */
#include "host/window_background.h"

#include <thread>

#include "ar/ar_camera.h"
#include "ar/ar_engine.h"
#include "codes/code_reader.h"

namespace host {

CameraBackground::CameraBackground(engine::Engine& engine, camera::CameraSource* source)
    : engine_(engine), source_(source), alive_(std::make_shared<CameraBackground*>(this)) {
  if (!source_) return;
  // The callback holds a weak reference only: once this object is destroyed, lock() fails and the
  // callback does nothing instead of following a dangling pointer.
  std::weak_ptr<CameraBackground*> alive = alive_;
  engine.addEventSource([alive] {
    if (auto self = alive.lock()) (*self)->takeFrame();
  });
}

bool CameraBackground::screenCameraRuns(const engine::Engine& engine) {
  if (const ar::ArEngine* ar = ar::ArEngine::of(engine))
    if (const ar::ArCamera* camera = ar->cameraComponent(); camera && camera->cameraRunning())
      return true;
  const codes::CodeReader* reader = codes::CodeReader::of(engine);
  return reader && reader->camera().isRunning();
}

void CameraBackground::takeFrame() {
  if (!screenCameraRuns(engine_)) {
    frame_.reset();  // a released camera shows nothing, and holds no picture either
    return;
  }
  // After a release, the newest picture at once (also that of a source that has stopped).
  auto taken = frame_ ? source_->newerThan(seen_) : source_->newest();
  if (!taken) return;
  frame_ = std::move(taken);
  seen_ = frame_->number;
}

bool CameraBackground::awaitFirstFrame(std::chrono::milliseconds limit) {
  // Leaving here does not use up the single wait, since awaited_ is set below: a call made before
  // the camera runs still lets a later one wait.
  if (!source_ || frame_ || awaited_ || !screenCameraRuns(engine_)) return picture().has_value();
  awaited_ = true;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (source_->isRunning() && source_->capturedCount() == 0 &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  takeFrame();
  return picture().has_value();
}

std::optional<engine::BackgroundPicture> CameraBackground::picture() const {
  if (!source_ || !screenCameraRuns(engine_)) return std::nullopt;
  const std::string notice = source_->isRunning() ? "" : kStoppedNotice;
  if (!frame_) {
    if (notice.empty()) return std::nullopt;
    return engine::BackgroundPicture{.notice = notice};
  }
  const cv::Mat& image = frame_->image;
  using Format = engine::BackgroundPicture::Format;
  Format format;
  if (image.type() == CV_8UC3)
    format = Format::Bgr;
  else if (image.type() == CV_8UC1)
    format = Format::Grey;
  else
    return std::nullopt;  // the sources give 8-bit BGR; anything else is not drawn
  // pixels points into the cv::Mat, so owner shares the frame and keeps that memory alive even
  // after takeFrame() has moved on. stride is in bytes and may exceed width times the pixel size.
  return engine::BackgroundPicture{.pixels = image.data,
                                   .width = image.cols,
                                   .height = image.rows,
                                   .stride = image.step[0],
                                   .format = format,
                                   .number = frame_->number,
                                   .owner = frame_,
                                   .notice = notice};
}

}  // namespace host
