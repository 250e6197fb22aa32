#pragma once
// The services of the device the app runs on: the system browser, vibration, the share sheet,
// screen capture, quitting, garbage collection and the low-memory notice. The host picks the
// implementation: DesktopDeviceServices acts on the desktop, RecordingDeviceServices records
// every call (tests, headless runs).
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/texture.h"

namespace engine {

// The picture now on screen, for captures; nullptr when there is none.
using ScreenSource = std::function<std::shared_ptr<Texture>()>;

class DeviceServices {
 public:
  DeviceServices() = default;
  virtual ~DeviceServices();
  DeviceServices(const DeviceServices&) = delete;
  DeviceServices& operator=(const DeviceServices&) = delete;

  // True for an absolute http or https address with a host and no blanks or control characters
  // (scheme letters in any case).
  static bool isWebAddress(std::string_view url);

  // Opens the address in the system browser. Anything but an http or https address is refused
  // with the warning "Refused to open address <quoted url>: only http and https addresses are
  // opened" and returns false. Returns whether the browser was asked to open it.
  bool openUrl(const std::string& url);

  virtual void vibrate() = 0;

  // Opens the system's share dialog with a message of `subject` and `text` and the file at `path`
  // attached. The path is passed on as given, whether or not the file exists.
  virtual void shareFile(const std::string& path, const std::string& subject,
                         const std::string& text) = 0;

  // Writes the picture now on screen to `path`: JPEG when the name ends in ".jpg" or ".jpeg" (any
  // case), PNG otherwise, replacing the file whole. Without a screen source a plain placeholder
  // picture is written. Returns false, with an error line, when the file cannot be written.
  //
  // With a data folder set, captures land only in it: a relative `path` ("Stand_Virtual.jpg")
  // is taken from the data folder, and a path that would end outside it (an absolute path
  // elsewhere, a ".." step out) is refused with an error line and writes nothing.
  virtual bool captureScreen(const std::string& path);
  void setScreenSource(ScreenSource source) { screenSource_ = std::move(source); }
  // The persistent data folder that captures are kept inside ("" for none: any path).
  void setDataFolder(std::string path) { dataFolder_ = std::move(path); }
  const std::string& dataFolder() const { return dataFolder_; }
  // Where a capture to `path` is written: "" when it is refused (see captureScreen).
  std::string capturePath(const std::string& path) const;

  // Asks the app to end, as if the user had closed it; the host reads quitRequested().
  virtual void quit();
  bool quitRequested() const { return quitRequested_; }

  // Asks the runtime for a full garbage collection (nothing to collect here; counted/logged).
  virtual void requestGarbageCollection() = 0;

  // Listeners run, each guarded, by every low-memory notice, in the order added. The same
  // function may be added several times; each addition runs. Returns an id for removal.
  int addLowMemoryListener(std::function<void()> listener);
  void removeLowMemoryListener(int id);
  // Delivers a low-memory notice now, on the calling (main) thread.
  void notifyLowMemory();
  // Raises a low-memory notice from any thread (the host, a background thread): it is queued and
  // delivered on the main thread in the next frame's events phase, never at once.
  void raiseLowMemory();
  // Delivers the queued notices, one notifyLowMemory each; returns how many. The runtime calls it
  // in every frame's events phase.
  int deliverRaisedLowMemory();
  std::size_t lowMemoryListenerCount() const { return lowMemoryListeners_.size(); }

  // --- the video player ---
  // Plays the video file at `path` (replacing what plays) and stops it. These services keep what
  // plays and log it; the recording ones also list every path asked for, and a windowed host
  // shows the video.
  virtual void playVideo(const std::string& path);
  virtual void stopVideo();
  bool videoPlaying() const { return !playingVideo_.empty(); }
  // The path playing now; "" when nothing plays.
  const std::string& playingVideo() const { return playingVideo_; }

 protected:
  // Opens an address already checked by openUrl; returns whether the launch was started.
  virtual bool launchUrl(const std::string& url) = 0;
  // Told of every address openUrl refused.
  virtual void urlRefused(const std::string& url) { (void)url; }

 private:
  ScreenSource screenSource_;
  std::string dataFolder_;
  bool quitRequested_ = false;
  int nextListenerId_ = 1;
  std::vector<std::pair<int, std::function<void()>>> lowMemoryListeners_;
  std::mutex raisedMutex_;  // guards raisedLowMemory_ only
  int raisedLowMemory_ = 0;

 private:
  std::string playingVideo_;
};

}  // namespace engine
