#pragma once
// One kind of camera picture source, read only on the capture thread: a webcam, a video file, a
// folder of pictures. openFrameGrabber picks the kind a CameraSpec names.
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>

#include "camera/camera_spec.h"

namespace camera {

class FrameGrabber {
 public:
  virtual ~FrameGrabber() = default;
  // Reads the next picture (8-bit BGR) into `frame`. Returns false when the source has no more
  // pictures, with the reason in `why` ("the video ended").
  virtual bool grab(cv::Mat& frame, std::string& why) = 0;
  // The frames a second to pace reads to; 0 when the read itself waits for the next picture
  // (a webcam's device read).
  virtual double frameRate() const = 0;
  // Turns the device's continuous autofocus on or off; false when it has no such control (the
  // default: files have no focus).
  virtual bool setAutofocus(bool /*on*/) { return false; }
};

// The grabber for `spec`, or nullptr with the reason in `why` when the source cannot be opened
// (no such device, no video file, an empty folder).
std::unique_ptr<FrameGrabber> openFrameGrabber(const CameraSpec& spec, std::string& why);

}  // namespace camera
