/*
 * Keeps each request in a list or counter that can be read back afterwards, and starts no browser.
 * Captures and quitting also run the base class, so files are written and the quit flag is set.
 */
#include "engine/device/recording_device_services.h"

#include "engine/core/log.h"

namespace engine {

void RecordingDeviceServices::vibrate() {
  ++vibrations_;
}

void RecordingDeviceServices::shareFile(const std::string& path, const std::string& subject,
                                        const std::string& text) {
  shares_.push_back({path, subject, text});
}

bool RecordingDeviceServices::captureScreen(const std::string& path) {
  // The base runs first because its result belongs in the record. The path is stored as requested,
  // not as resolved against the data folder.
  const bool written = DeviceServices::captureScreen(path);
  captures_.push_back({path, written});
  return written;
}

void RecordingDeviceServices::quit() {
  ++quits_;
  DeviceServices::quit();
}

void RecordingDeviceServices::requestGarbageCollection() {
  ++garbageCollections_;
}

bool RecordingDeviceServices::launchUrl(const std::string& url) {
  openedUrls_.push_back(url);
  Log::debug("Opened address " + url);
  return true;
}

void RecordingDeviceServices::urlRefused(const std::string& url) {
  refusedUrls_.push_back(url);
}

}  // namespace engine
