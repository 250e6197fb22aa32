#pragma once
// A picture held in front of a camera, for generated test frames: centred on `centre`, scaled,
// one side receding by `tilt` (0 = facing the camera), then turned by `rotationDegrees`, and drawn
// over what the frame shows.
#include <opencv2/core.hpp>

namespace testsupport {

// Draws `picture` (of the frame's type) into `frame`; returns the perspective transform from the
// picture's pixels to the frame's, for drawing more over the picture's area.
cv::Mat placePicture(cv::Mat& frame, const cv::Mat& picture, cv::Point2f centre, double scale,
                     double tilt, double rotationDegrees);

}  // namespace testsupport
