/*
 * Reads pictures on a background thread and hands the latest one to readers through a single slot
 * guarded by a mutex. The capture loop opens the grabber, then repeatedly applies the autofocus
 * wish, grabs, publishes and sleeps until the next beat. A failed open or read records its reason
 * and ends the loop, and a later status poll logs it.
 */
#include "camera/camera_source.h"

#include "camera/frame_grabber.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace camera {

CameraSource::CameraSource(CameraSpec spec)
    : spec_(std::move(spec)), self_(std::make_shared<CameraSource*>(this)) {
  thread_ = std::thread([this] { capture(); });
}

CameraSource::~CameraSource() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so the capture thread cannot check the flag, miss the notification and
    // then sleep until its full deadline.
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CameraSource::capture() {
  std::string why;
  std::unique_ptr<FrameGrabber> grabber = openFrameGrabber(spec_, why);
  if (!grabber) return stop(why);
  using Clock = std::chrono::steady_clock;
  const double rate = grabber->frameRate();
  const auto interval =
      rate > 0
          ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate))
          : Clock::duration::zero();
  auto due = Clock::now();
  while (!quit_) {
    applyAutofocus(*grabber);
    cv::Mat image;
    if (!grabber->grab(image, why)) return stop(why);
    publish(std::move(image));
    if (interval == Clock::duration::zero()) continue;
    // Pace to the source's rate; after a stall (a slow disk, a suspended process) start the
    // beat again instead of bursting to catch up.
    due += interval;
    const auto now = Clock::now();
    // At 25 frames a second the interval is 40 ms: a beat 30 ms late is kept and the next read
    // follows at once, while one 100 ms late restarts from now.
    if (due < now - interval) due = now;
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, due, [this] { return quit_.load(); });
  }
}

void CameraSource::setAutofocus(bool on) {
  std::lock_guard lock(mutex_);
  autofocusWish_ = on ? 1 : 0;
}

// On the capture thread, before a read: a wish not tried yet goes to the device.
void CameraSource::applyAutofocus(FrameGrabber& grabber) {
  int wish;
  {
    std::lock_guard lock(mutex_);
    wish = autofocusWish_;
  }
  // The applied value starts at -1, so the first pass tries the control even without a call to
  // setAutofocus. Once a try fails, later wishes are ignored.
  if (wish == autofocusApplied_ || autofocus_ == Control::Unsupported) return;
  autofocusApplied_ = wish;
  autofocus_ = grabber.setAutofocus(wish == 1) ? Control::Supported : Control::Unsupported;
}

void CameraSource::publish(cv::Mat image) {
  // The number can be read before locking because only the capture thread changes the count.
  auto frame = std::make_shared<Frame>(
      Frame{std::move(image), captured_.load() + 1, std::chrono::steady_clock::now()});
  std::lock_guard lock(mutex_);
  if (newest_ && !newestTaken_) ++dropped_;
  newest_ = std::move(frame);
  newestTaken_ = false;
  ++captured_;
}

void CameraSource::stop(std::string why) {
  std::lock_guard lock(mutex_);
  stopReason_ = std::move(why);
  stopped_ = true;
}

std::shared_ptr<const Frame> CameraSource::newest() const {
  std::lock_guard lock(mutex_);
  if (newest_) newestTaken_ = true;
  return newest_;
}

std::shared_ptr<const Frame> CameraSource::newerThan(std::uint64_t& seen) const {
  std::lock_guard lock(mutex_);
  if (!newest_ || newest_->number <= seen) return nullptr;
  newestTaken_ = true;
  seen = newest_->number;
  return newest_;
}

std::string CameraSource::stopReason() const {
  std::lock_guard lock(mutex_);
  return stopReason_;
}

void CameraSource::reportStatus() {
  if (stopLogged_ || isRunning()) return;
  stopLogged_ = true;
  engine::Log::warning("Camera: " + spec_.describe() + " stopped: " + stopReason());
}

void CameraSource::attach(engine::Engine& engine) {
  // The engine's callback holds only a weak pointer, so it does nothing once the source is gone.
  std::weak_ptr<CameraSource*> self = self_;
  engine.addEventSource([self] {
    if (auto alive = self.lock()) (*alive)->reportStatus();
  });
}

}  // namespace camera
