// The device's video player: what plays, and the recording of every path asked for.
#include "engine/core/log.h"
#include "engine/device/device_services.h"
#include "engine/device/recording_device_services.h"
#include "engine/storage/file_store.h"

namespace engine {

void DeviceServices::playVideo(const std::string& path) {
  playingVideo_ = path;
  Log::info("Playing video " + quotedForMessage(path));
}

void DeviceServices::stopVideo() {
  if (playingVideo_.empty()) return;
  Log::info("Video stopped: " + quotedForMessage(playingVideo_));
  playingVideo_.clear();
}

void RecordingDeviceServices::playVideo(const std::string& path) {
  DeviceServices::playVideo(path);
  playedVideos_.push_back(path);
}

}  // namespace engine
