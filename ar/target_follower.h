#pragma once
// Follows one recognised target through the camera's frames on a worker thread of its own, with a
// LogoTracker on the logo's reference picture. The first frame it is given is the one that was
// recognised: the tracker starts there from the recognition's homography. On the worker, before
// that start, the reference picture is fetched when it was not handed over (it comes back with
// the first step, for the caller to keep).
//
// The main thread hands frames over (submit) and takes the latest step back (take); it never waits
// for the worker. A frame handed over while the worker is busy replaces the one not begun, so the
// caller drops frames by handing one over only when the worker is idle.
//
// A picture that cannot be fetched or tracked makes the first step a failure (with the reason),
// and so does any failure of the tracker on a later step; the follower then ignores every
// further frame.
#include <atomic>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "ar/tracking/logo_tracker.h"
#include "camera/camera_source.h"
#include "camera/frame_worker.h"

namespace ar {

// A logo picture (8-bit grey) or why there is none.
struct LogoPicture {
  cv::Mat grey;
  std::string failure;  // "" when the picture is there
};

class TargetFollower {
 public:
  // Fetches a picture; gives up soon after `cancel` turns true.
  using Fetch =
      std::function<LogoPicture(const std::string& address, const std::atomic<bool>& cancel)>;

  struct Start {
    std::string pictureAddress;  // where the reference picture is fetched from
    cv::Mat picture;             // the reference picture when it is at hand (grey); else empty
    // Fractions of the reference picture → pixels of the picture the recognition saw, which had
    // `sentSize`; the recognised frame may be larger (the homography is scaled to it).
    cv::Matx33d homography = cv::Matx33d::eye();
    cv::Size sentSize;
    std::shared_ptr<const camera::Frame> frame;  // the recognised frame
  };

  struct Step {
    LogoTrackState state;
    cv::Mat fetched;          // the reference picture, on the step that fetched it
    std::string failure;      // the picture could not be fetched or tracked (the last step)
    std::uint64_t frame = 0;  // the number of the frame this step tracked
  };

  // Starts the worker on the recognised frame at once. `fetch` runs on the worker thread.
  TargetFollower(Start start, LogoTrackerOptions options, Fetch fetch);
  // Waits for the worker's step in progress (cancel() first, and destroy it once take() says it
  // is idle, to wait for nothing).
  ~TargetFollower();
  TargetFollower(const TargetFollower&) = delete;
  TargetFollower& operator=(const TargetFollower&) = delete;

  // Hands the next frame over (replacing one the worker has not begun).
  void submit(std::shared_ptr<const camera::Frame> frame);
  // The latest step not taken yet, and whether a frame is still with the worker.
  camera::FrameWorker<Step>::Taken take() { return worker_.take(); }
  // A picture fetch in progress gives up, and no later frame is tracked.
  void cancel() { tracking_->cancelled = true; }

  const std::string& pictureAddress() const { return pictureAddress_; }
  // The number of the newest frame handed over (for CameraSource::newerThan).
  std::uint64_t& seen() { return seen_; }

  // The recognition's homography for the reference picture of `picture` size on a frame of
  // `frame` size: reference pixels → frame pixels.
  static cv::Matx33d startHomography(const cv::Matx33d& fractions, cv::Size sent, cv::Size picture,
                                     cv::Size frame);

 private:
  // Only the worker thread touches this.
  struct Tracking {
    Tracking(Start s, LogoTrackerOptions o, Fetch f)
        : start(std::move(s)), options(o), fetch(std::move(f)) {}
    Start start;
    LogoTrackerOptions options;
    Fetch fetch;
    std::optional<LogoTracker> tracker;
    bool failed = false;
    std::atomic<bool> cancelled{false};  // set by the main thread
    std::optional<Step> step(const camera::Frame& frame);
    std::optional<Step> first(const camera::Frame& frame);  // fetch, then start the tracker
  };

  std::string pictureAddress_;
  std::uint64_t seen_ = 0;
  std::unique_ptr<Tracking> tracking_;
  camera::FrameWorker<Step> worker_;  // last: its thread uses what is above
};

}  // namespace ar
