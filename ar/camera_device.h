#pragma once
// The AR engine's camera: its focus mode, its torch, and whether it delivers pictures (the AR
// camera component claims it; a real camera behind it may also stop).
#include <memory>
#include <set>

namespace ar {

enum class FocusMode { Normal, TriggerAuto, ContinuousAuto, Infinity, Macro };

// "NORMAL", "TRIGGER_AUTO", "CONTINUOUS_AUTO", "INFINITY", "MACRO".
const char* focusModeName(FocusMode mode);

// What a real camera behind the AR engine offers (the camera-driven backend plugs one in).
class CameraControls {
 public:
  virtual ~CameraControls() = default;
  // Whether the camera still gives pictures (a source that ended or was unplugged does not).
  virtual bool delivering() const = 0;
  // Asks the camera for the mode; false when it has no such mode.
  virtual bool setFocusMode(FocusMode mode) = 0;
  // Asks the camera to light its torch or put it out; false when it has none.
  virtual bool setTorch(bool on) = 0;
};

class CameraDevice {
 public:
  CameraDevice() = default;
  CameraDevice(const CameraDevice&) = delete;
  CameraDevice& operator=(const CameraDevice&) = delete;

  // Sets the mode and returns true, or returns false and keeps the current mode when the camera
  // does not support it. Without controls every mode is supported unless a test says otherwise;
  // with them, what the camera accepts.
  bool setFocusMode(FocusMode mode);
  FocusMode focusMode() const { return mode_; }
  void setFocusModeSupported(FocusMode mode, bool supported);

  // Lights the torch or puts it out and returns true, or returns false and changes nothing when
  // the camera has none (without controls it has one).
  bool setTorchMode(bool on);
  bool torchOn() const { return torch_; }

  // Whether the camera is claimed (the AR camera component's enable flag drives it) and, with
  // controls, still delivers pictures.
  bool isRunning() const;
  void open() { running_ = true; }
  void close() { running_ = false; }

  // The real camera's controls, for as long as their owner keeps them.
  void attachControls(std::weak_ptr<CameraControls> controls) { controls_ = std::move(controls); }

 private:
  FocusMode mode_ = FocusMode::Normal;
  std::set<FocusMode> unsupported_;
  bool torch_ = false;
  bool running_ = false;
  std::weak_ptr<CameraControls> controls_;
};

}  // namespace ar
