/*
 * Maps a focus mode to the source's autofocus switch once the source's kind, its state and the
 * mode pass, so a refusal changes nothing.
 */
#include "ar/camera_source_controls.h"

namespace ar {

bool CameraSourceControls::setFocusMode(FocusMode mode) {
  if (source_.spec().kind != camera::CameraSpec::Kind::Webcam || !source_.isRunning()) return false;
  if (mode != FocusMode::ContinuousAuto && mode != FocusMode::Normal) return false;
  if (source_.autofocus() == camera::CameraSource::Control::Unsupported) return false;
  source_.setAutofocus(mode == FocusMode::ContinuousAuto);
  return true;
}

}  // namespace ar
