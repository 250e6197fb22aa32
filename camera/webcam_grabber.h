#pragma once
// A V4L2 webcam through OpenCV's videoio. The device read waits for each picture, so the device
// sets the frame rate (a rate the CameraSpec asks for is passed on to the device).
#include <opencv2/videoio.hpp>

#include "camera/frame_grabber.h"

namespace camera {

class WebcamGrabber : public FrameGrabber {
 public:
  // Opens /dev/video<device>; isOpen() tells whether it worked.
  WebcamGrabber(int device, double fps);
  bool isOpen() const { return capture_.isOpened(); }

  bool grab(cv::Mat& frame, std::string& why) override;
  double frameRate() const override { return 0; }
  // V4L2's focus-auto control through OpenCV (CAP_PROP_AUTOFOCUS); false when the device has none.
  bool setAutofocus(bool on) override;

 private:
  cv::VideoCapture capture_;
};

}  // namespace camera
