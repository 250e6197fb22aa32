#pragma once
// The scanner's camera controller: its enable flag switches the scanner's camera feed. While it
// is enabled and its object is active the camera runs; disabled or hidden, the camera is closed
// (and its torch goes out).
#include "engine/core/component.h"

namespace codes {

class DeviceCameraController : public engine::Component {
 public:
  std::string typeName() const override { return "DeviceCameraController"; }

 protected:
  void onEnable() override;
  void onDisable() override;
};

}  // namespace codes
