/*
 * Places the picture's four corners in the frame, fits a perspective transform to them and warps
 * picture and mask with it, so the frame changes just where the picture lies.
 */
#include "tests/support/frames/placed_picture.h"

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace testsupport {

cv::Mat placePicture(cv::Mat& frame, const cv::Mat& picture, cv::Point2f centre, double scale,
                     double tilt, double rotationDegrees) {
  const float w = static_cast<float>(picture.cols * scale) / 2;
  const float h = static_cast<float>(picture.rows * scale) / 2;
  const float shrink = static_cast<float>(1 - tilt);
  // Clockwise from the top left, as in the source corners below. A tilt of 0.2 makes the right
  // edge 0.8 times as high as the left.
  std::vector<cv::Point2f> corners = {{-w, -h}, {w, -h * shrink}, {w, h * shrink}, {-w, h}};
  const double a = rotationDegrees * CV_PI / 180;
  for (auto& p : corners)
    p = centre + cv::Point2f(static_cast<float>(p.x * std::cos(a) - p.y * std::sin(a)),
                             static_cast<float>(p.x * std::sin(a) + p.y * std::cos(a)));
  const float pw = static_cast<float>(picture.cols), ph = static_cast<float>(picture.rows);
  const cv::Mat warp = cv::getPerspectiveTransform(
      std::vector<cv::Point2f>{{0, 0}, {pw, 0}, {pw, ph}, {0, ph}}, corners);
  cv::Mat placed, mask;
  cv::warpPerspective(picture, placed, warp, frame.size(), cv::INTER_LINEAR);
  // Nearest-neighbour sampling keeps the mask at 0 or 255, with no half-covered edge values.
  cv::warpPerspective(cv::Mat(picture.size(), CV_8UC1, cv::Scalar(255)), mask, warp, frame.size(),
                      cv::INTER_NEAREST);
  placed.copyTo(frame, mask);
  return warp;
}

}  // namespace testsupport
