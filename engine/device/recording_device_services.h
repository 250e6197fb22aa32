#pragma once
// Device services that record every call instead of acting on a device: for tests and headless
// runs. Captures still write real picture files (from the screen source or a placeholder).
#include <string>
#include <vector>

#include "engine/device/device_services.h"

namespace engine {

class RecordingDeviceServices : public DeviceServices {
 public:
  struct Share {
    std::string path, subject, text;
    friend bool operator==(const Share&, const Share&) = default;
  };
  struct Capture {
    std::string path;
    bool written = false;
  };

  void vibrate() override;
  void shareFile(const std::string& path, const std::string& subject,
                 const std::string& text) override;
  bool captureScreen(const std::string& path) override;
  void quit() override;
  void requestGarbageCollection() override;

  // Addresses accepted by openUrl, in order.
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }
  // Addresses openUrl refused, in order.
  const std::vector<std::string>& refusedUrls() const { return refusedUrls_; }
  int vibrations() const { return vibrations_; }
  const std::vector<Share>& shares() const { return shares_; }
  const std::vector<Capture>& captures() const { return captures_; }
  int quits() const { return quits_; }
  int garbageCollections() const { return garbageCollections_; }

  void playVideo(const std::string& path) override;
  // Paths the video player was asked to play, in order.
  const std::vector<std::string>& playedVideos() const { return playedVideos_; }

 protected:
  bool launchUrl(const std::string& url) override;
  void urlRefused(const std::string& url) override;

 private:
  std::vector<std::string> openedUrls_;
  std::vector<std::string> refusedUrls_;
  int vibrations_ = 0;
  std::vector<Share> shares_;
  std::vector<Capture> captures_;
  int quits_ = 0;
  int garbageCollections_ = 0;
  std::vector<std::string> playedVideos_;
};

}  // namespace engine
