#pragma once
// The engine with the services of one app install: the persistent data folder, the settings
// store, the download cache and the web stack, whose requests are polled in the first phase of
// every frame, and the device services. Components reach it through Runtime::of(component).
#include <chrono>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/device/device_services.h"
#include "engine/net/web_client.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/download_cache.h"
#include "engine/storage/settings_store.h"

namespace engine {

class Runtime : public Engine {
 public:
  // `installRoot` holds everything of one install (data folder, settings, caches).
  explicit Runtime(const std::string& installRoot,
                   std::unique_ptr<Clock> clock = std::make_unique<VirtualClock>());
  ~Runtime() override;

  DataFolder& dataFolder() { return dataFolder_; }
  SettingsStore& settings() { return settings_; }
  DownloadCache& downloadCache() { return downloadCache_; }
  WebClient& web() { return web_; }
  // The phone's services (browser, vibration, share sheet, screen capture, quit); a recording
  // stand-in unless the host sets the desktop ones.
  DeviceServices& device() { return *device_; }
  // The services keep their captures inside this install's data folder.
  void setDevice(std::unique_ptr<DeviceServices> device) {
    device_ = std::move(device);
    device_->setDataFolder(dataFolder_.path());
  }

  // Waits at most `limit` for the web stack (WebClient::waitForActivity): what a real host's frame
  // pacer waits through between frames.
  // Returns true when a request's reply is in, for the next frame to see at once.
  bool waitForWeb(std::chrono::steady_clock::duration limit) { return web_.waitForActivity(limit); }

  // The runtime whose scene holds the component; a NullReference failure when the component
  // runs on a bare engine.
  static Runtime& of(const Component& component);

 private:
  DataFolder dataFolder_;
  SettingsStore settings_;
  DownloadCache downloadCache_;
  WebClient web_;
  std::unique_ptr<DeviceServices> device_;
};

}  // namespace engine
