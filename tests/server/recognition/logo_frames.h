#pragma once
// Logos and camera frames that show them, made in code. Each logo number gives a different,
// reproducible picture: a gradient, a field of hard-edged shapes and a name. A frame puts one
// logo into a cluttered 640x480 scene under a perspective, a scale and a rotation, then changes
// the light, blurs, adds noise and may cover part of the logo.
#include <opencv2/core/mat.hpp>
#include <string>

namespace logoframes {

// Logo `number` as a 320x240 BGR picture.
cv::Mat logo(int number);
// The same as PNG bytes (what an organiser uploads).
std::string logoPng(int number);

struct View {
  double rotation = 0;    // degrees
  double scale = 1;       // of the logo's size in the frame
  double tilt = 0;        // 0 … 0.4: how much one side of the logo recedes
  double blur = 0;        // Gaussian sigma, pixels
  double noise = 0;       // Gaussian noise sigma, grey levels
  double light = 1;       // contrast factor
  double lightShift = 0;  // brightness offset
  double occlusion = 0;   // 0 … 0.5: share of the logo's width covered by a hand-like band
  int scene = 0;          // which cluttered background
};

// A 640x480 BGR frame showing logo `number` as seen in `view`.
cv::Mat frame(int number, const View& view);
// A 640x480 BGR frame of clutter without a logo.
cv::Mat emptyFrame(int scene, double noise = 4);
// The frame as the app sends it: grey JPEG bytes.
std::string greyJpeg(const cv::Mat& frame, int quality = 80);

}  // namespace logoframes
