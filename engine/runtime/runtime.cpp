#include "engine/runtime/runtime.h"

#include "engine/core/failures.h"
#include "engine/device/recording_device_services.h"

namespace engine {

Runtime::Runtime(const std::string& installRoot, std::unique_ptr<Clock> clock)
    : Engine(std::move(clock)),
      dataFolder_(installRoot),
      settings_(dataFolder_.settingsPath()),
      downloadCache_(dataFolder_),
      device_(std::make_unique<RecordingDeviceServices>()) {
  device_->setDataFolder(dataFolder_.path());
  addPoller([this] { web_.poll(); });
  downloadCache_.setWebClient(&web_);
  // Low-memory notices raised by the host or another thread reach listeners here, on the main
  // thread, in the events phase of the frame.
  addEventSource([this] { device_->deliverRaisedLowMemory(); });
}

// The scene goes first: its components may still hold requests of the web stack.
Runtime::~Runtime() {
  shutdown();
}

Runtime& Runtime::of(const Component& component) {
  if (auto* runtime = dynamic_cast<Runtime*>(&component.engine())) return *runtime;
  throw NullReference("the component " + component.typeName() + " runs without an app runtime");
}

}  // namespace engine
