/*
 * Keeps the focus mode, torch and claim state, and asks attached controls before storing a new
 * mode or torch state, so a refusal leaves the old value in place.
 */
#include "ar/camera_device.h"

#include <array>

namespace ar {

const char* focusModeName(FocusMode mode) {
  static constexpr std::array<const char*, 5> kNames = {"NORMAL", "TRIGGER_AUTO", "CONTINUOUS_AUTO",
                                                        "INFINITY", "MACRO"};
  // The names stand in enum order, so TriggerAuto (1) gives "TRIGGER_AUTO"; at() throws for a
  // value past Macro.
  return kNames.at(static_cast<std::size_t>(mode));
}

bool CameraDevice::isRunning() const {
  const auto controls = controls_.lock();
  // Once the controls' owner is gone, lock() gives null and the claim alone decides.
  return running_ && (!controls || controls->delivering());
}

bool CameraDevice::setFocusMode(FocusMode mode) {
  if (unsupported_.count(mode)) return false;
  if (auto controls = controls_.lock(); controls && !controls->setFocusMode(mode)) return false;
  mode_ = mode;
  return true;
}

void CameraDevice::setFocusModeSupported(FocusMode mode, bool supported) {
  if (supported)
    unsupported_.erase(mode);
  else
    unsupported_.insert(mode);
}

bool CameraDevice::setTorchMode(bool on) {
  if (auto controls = controls_.lock(); controls && !controls->setTorch(on)) return false;
  torch_ = on;
  return true;
}

}  // namespace ar
