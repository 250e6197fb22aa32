#pragma once
// A control that restarts recognition: stops the image tracker, waits 0.1 s, starts it again.
#include "engine/core/component.h"

namespace app {

class ArEngineBehaviour : public engine::Component {
 public:
  void ResetScan();

 private:
  engine::Routine ResetScanRoutine();
};

}  // namespace app
