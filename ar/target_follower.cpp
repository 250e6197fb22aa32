/*
 * Runs a small state machine on the worker: the first frame builds and starts the tracker, later
 * frames go straight to it, and a failure or cancellation ends both. The main thread shares only
 * the atomic cancel flag with it.
 */
#include "ar/target_follower.h"

#include <stdexcept>

namespace ar {

cv::Matx33d TargetFollower::startHomography(const cv::Matx33d& fractions, cv::Size sent,
                                            cv::Size picture, cv::Size frame) {
  // Example: a picture's centre is fraction (0.5, 0.5); if the homography puts that at (320, 240)
  // of a 640×480 sent image, a 1280×960 frame gets (640, 480).
  const cv::Matx33d toFrame(double(frame.width) / sent.width, 0, 0, 0,
                            double(frame.height) / sent.height, 0, 0, 0, 1);
  const cv::Matx33d fromPicture(1.0 / picture.width, 0, 0, 0, 1.0 / picture.height, 0, 0, 0, 1);
  return toFrame * fractions * fromPicture;
}

// The address and frame number are read before start is moved from, which relies on the members'
// declaration order.
TargetFollower::TargetFollower(Start start, LogoTrackerOptions options, Fetch fetch)
    : pictureAddress_(start.pictureAddress),
      seen_(start.frame ? start.frame->number : 0),
      tracking_(std::make_unique<Tracking>(std::move(start), options, std::move(fetch))),
      worker_([t = tracking_.get()](const camera::Frame& frame) { return t->step(frame); }) {
  if (tracking_->start.frame) worker_.submit(tracking_->start.frame);
}

TargetFollower::~TargetFollower() {
  // Set before the members go, so a running fetch can give up early.
  cancel();
}

void TargetFollower::submit(std::shared_ptr<const camera::Frame> frame) {
  seen_ = frame->number;
  worker_.submit(std::move(frame));
}

// Nothing that fails here may leave the worker thread: a failure ends the following.
std::optional<TargetFollower::Step> TargetFollower::Tracking::step(const camera::Frame& frame) {
  if (failed || cancelled) return std::nullopt;
  try {
    if (tracker) return Step{tracker->track(frame.image), {}, {}, frame.number};
    return first(frame);
  } catch (const std::exception& e) {
    failed = true;
    Step step;
    step.frame = frame.number;
    step.failure = std::string("could not be tracked: ") + e.what();
    return step;
  }
}

std::optional<TargetFollower::Step> TargetFollower::Tracking::first(const camera::Frame& frame) {
  Step first;
  first.frame = frame.number;
  cv::Mat picture = start.picture;
  if (picture.empty()) {
    LogoPicture fetched = fetch(start.pictureAddress, cancelled);
    // A cancelled fetch yields no step, not a failure.
    if (cancelled) return std::nullopt;
    if (!fetched.failure.empty()) {
      failed = true;
      first.failure = fetched.failure;
      return first;
    }
    picture = first.fetched = fetched.grey;
  }
  try {
    // Only a rejected picture is handled here; other exceptions reach the handler in step.
    tracker.emplace(picture, options);
  } catch (const std::invalid_argument& e) {
    failed = true;
    first.failure = std::string("cannot be tracked: ") + e.what();
    return first;
  }
  first.state = tracker->start(frame.image, startHomography(start.homography, start.sentSize,
                                                            picture.size(), frame.image.size()));
  return first;
}

}  // namespace ar
