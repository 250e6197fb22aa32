#pragma once
// A camera picture source with its own capture thread. The thread reads the source at the
// source's frame rate and keeps only the newest picture; the main thread takes it when it likes
// and never waits for the camera (taking a frame is a pointer swap under a short lock). A frame
// replaced before anyone took it counts as dropped.
//
// A source that cannot open or runs out of pictures (no device, an unplugged webcam, a video that
// ends without looping, an empty folder) stops its thread; the stop is logged once, on the main
// thread, in the events phase of the engine the source is attached to ("Camera: video /x.avi
// stopped: the video ended"), and the app keeps running on the last picture it had.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <string>
#include <thread>

#include "camera/camera_spec.h"

namespace engine {
class Engine;
}

namespace camera {

class FrameGrabber;

struct Frame {
  cv::Mat image;         // 8-bit BGR, never changed once published
  std::uint64_t number;  // 1, 2, 3 … in capture order
  std::chrono::steady_clock::time_point taken;
};

class CameraSource {
 public:
  // Starts the capture thread at once; opening the source happens on that thread.
  explicit CameraSource(CameraSpec spec);
  // Stops the thread and waits for it (at most one source read).
  ~CameraSource();
  CameraSource(const CameraSource&) = delete;
  CameraSource& operator=(const CameraSource&) = delete;

  const CameraSpec& spec() const { return spec_; }

  // The newest frame, or nullptr before the first.
  std::shared_ptr<const Frame> newest() const;
  // The newest frame when it is newer than frame number `seen` (then `seen` becomes its
  // number), else nullptr. Each consumer keeps its own `seen`.
  std::shared_ptr<const Frame> newerThan(std::uint64_t& seen) const;

  // Frames read from the source so far, and how many of them nobody took.
  std::uint64_t capturedCount() const { return captured_.load(); }
  std::uint64_t droppedCount() const { return dropped_.load(); }

  // Whether the capture thread still reads the source.
  bool isRunning() const { return !stopped_.load(); }
  // Why the source stopped ("" while it runs).
  std::string stopReason() const;

  // The device's continuous autofocus. The capture thread tries the control once the source is
  // open, before its first frame (turning autofocus on), and after that applies each wish before
  // its next read; Unknown until the first try. Video files and picture folders have none.
  enum class Control { Unknown, Supported, Unsupported };
  Control autofocus() const { return autofocus_.load(); }
  // Hands the wish to the capture thread; returns at once.
  void setAutofocus(bool on);

  // Logs the stop once (main thread); the attached engine calls it in every events phase.
  void reportStatus();
  // Reports the status in `engine`'s events phase for as long as this source lives.
  void attach(engine::Engine& engine);

 private:
  void capture();
  void publish(cv::Mat image);
  void stop(std::string why);
  void applyAutofocus(FrameGrabber& grabber);

  CameraSpec spec_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<const Frame> newest_;
  mutable bool newestTaken_ = false;
  std::string stopReason_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> quit_{false};
  std::atomic<std::uint64_t> captured_{0};
  std::atomic<Control> autofocus_{Control::Unknown};
  int autofocusWish_ = 1;      // 1 on, 0 off (under mutex_)
  int autofocusApplied_ = -1;  // the wish last tried (capture thread)
  mutable std::atomic<std::uint64_t> dropped_{0};
  bool stopLogged_ = false;
  std::shared_ptr<CameraSource*> self_;  // the attached engine reaches this source through it
  std::thread thread_;
};

}  // namespace camera
