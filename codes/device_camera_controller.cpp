/*
 * Passes the component's enabling and disabling on to the scanner's camera, or does nothing
 * without a code reader.
 */
#include "codes/device_camera_controller.h"

#include "codes/code_reader.h"

namespace codes {

void DeviceCameraController::onEnable() {
  if (CodeReader* reader = CodeReader::of(*this)) reader->camera().open();
}

void DeviceCameraController::onDisable() {
  if (CodeReader* reader = CodeReader::of(*this)) reader->camera().close();
}

}  // namespace codes
