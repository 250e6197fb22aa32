#include "camera/video_file_grabber.h"

namespace camera {

namespace {

constexpr double kDefaultFps = 25;

}  // namespace

VideoFileGrabber::VideoFileGrabber(std::string path, double fps, bool loop)
    : path_(std::move(path)), loop_(loop) {
  if (!capture_.open(path_, cv::CAP_FFMPEG)) return;
  const double own = capture_.get(cv::CAP_PROP_FPS);
  fps_ = fps > 0 ? fps : (own > 0 && own <= 240 ? own : kDefaultFps);
}

bool VideoFileGrabber::grab(cv::Mat& frame, std::string& why) {
  if (capture_.read(frame) && !frame.empty()) {
    ++framesThisPass_;
    return true;
  }
  // A failed read leaves the Mat empty; a pass that gave no picture at all means the file has
  // none, and looping it again would spin.
  if (framesThisPass_ == 0) {
    why = "the video has no pictures";
    return false;
  }
  if (!loop_) {
    why = "the video ended";
    return false;
  }
  framesThisPass_ = 0;
  // Reopening is the one rewind every container supports.
  if (!capture_.open(path_, cv::CAP_FFMPEG) || !capture_.read(frame) || frame.empty()) {
    why = "the video cannot be started again";
    return false;
  }
  ++framesThisPass_;
  return true;
}

}  // namespace camera
