#pragma once
// The AR engine's camera: its focus mode, and whether the AR camera component holds it.
#include <set>

namespace ar {

enum class FocusMode { Normal, TriggerAuto, ContinuousAuto, Infinity, Macro };

// "NORMAL", "TRIGGER_AUTO", "CONTINUOUS_AUTO", "INFINITY", "MACRO".
const char* focusModeName(FocusMode mode);

class CameraDevice {
 public:
  CameraDevice() = default;
  CameraDevice(const CameraDevice&) = delete;
  CameraDevice& operator=(const CameraDevice&) = delete;

  // Sets the mode and returns true, or returns false and keeps the current mode when the camera
  // does not support it (every mode is supported unless a test says otherwise).
  bool setFocusMode(FocusMode mode);
  FocusMode focusMode() const { return mode_; }
  void setFocusModeSupported(FocusMode mode, bool supported);

  // Whether the camera is claimed and delivering pictures (the AR camera component's enable
  // flag drives it).
  bool isRunning() const { return running_; }
  void open() { running_ = true; }
  void close() { running_ = false; }

 private:
  FocusMode mode_ = FocusMode::Normal;
  std::set<FocusMode> unsupported_;
  bool running_ = false;
};

}  // namespace ar
