/*
 * Reads pictures from a device opened once, in the constructor; after a failed open the reads fail
 * too, so grab() returns false.
 */
#include "camera/webcam_grabber.h"

namespace camera {

WebcamGrabber::WebcamGrabber(int device, double fps) {
  if (!capture_.open(device, cv::CAP_V4L2)) return;
  // A rate of 0 or less leaves the device at its own setting.
  if (fps > 0) capture_.set(cv::CAP_PROP_FPS, fps);
}

bool WebcamGrabber::setAutofocus(bool on) {
  return capture_.set(cv::CAP_PROP_AUTOFOCUS, on ? 1 : 0);
}

bool WebcamGrabber::grab(cv::Mat& frame, std::string& why) {
  if (capture_.read(frame) && !frame.empty()) return true;
  why = "the device gives no more pictures (unplugged?)";
  return false;
}

}  // namespace camera
