#pragma once
// A video file through OpenCV's videoio, at the file's own frame rate (25 when the file does not
// say) unless told otherwise, started again after its last frame when looping.
#include <opencv2/videoio.hpp>
#include <string>

#include "camera/frame_grabber.h"

namespace camera {

class VideoFileGrabber : public FrameGrabber {
 public:
  // Opens the file; isOpen() tells whether it worked.
  VideoFileGrabber(std::string path, double fps, bool loop);
  bool isOpen() const { return capture_.isOpened(); }

  bool grab(cv::Mat& frame, std::string& why) override;
  double frameRate() const override { return fps_; }

 private:
  std::string path_;
  cv::VideoCapture capture_;
  double fps_ = 25;
  bool loop_;
  long framesThisPass_ = 0;
};

}  // namespace camera
