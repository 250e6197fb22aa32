#pragma once
// The AR camera's controls on a camera source (camera/camera_source.h): it delivers pictures as
// long as the source runs; a webcam offers the focus modes that OpenCV's V4L2 backend exposes
// (continuous autofocus on, CONTINUOUS_AUTO, or off, NORMAL, through CAP_PROP_AUTOFOCUS), none when
// the device refused that control; video files and picture folders have no focus modes. No source
// has a torch (V4L2 through OpenCV exposes none).
#include "ar/camera_device.h"
#include "camera/camera_source.h"

namespace ar {

class CameraSourceControls : public CameraControls {
 public:
  explicit CameraSourceControls(camera::CameraSource& source) : source_(source) {}

  bool delivering() const override { return source_.isRunning(); }
  // A running webcam whose control is not tried yet takes the wish (its capture thread applies it
  // before its next read); one that refused the control, or stopped, gets false.
  bool setFocusMode(FocusMode mode) override;
  bool setTorch(bool) override { return false; }

 private:
  camera::CameraSource& source_;
};

}  // namespace ar
