#pragma once
// Camera-like frames that show a code, made in code: a code written with ZXing's writer, placed
// into a 640x480 scene under a perspective, a rotation and a scale, then blurred and noised.
#include <opencv2/core/mat.hpp>
#include <string>

namespace codeframes {

enum class Format { QRCode, EAN13, EAN8, UPCA, UPCE, Code128 };

struct Look {
  double rotation = 0;  // degrees
  double scale = 1;     // of the code's size in the frame
  double tilt = 0;      // 0 … 0.3: how much one side of the code recedes
  double blur = 0;      // Gaussian sigma, pixels
  double noise = 0;     // Gaussian noise sigma, grey levels
  int background = 0;   // 0 … 3: a different cluttered background each
};

// A 640x480 BGR frame showing `text` as a code of `format`.
cv::Mat codeFrame(Format format, const std::string& text, const Look& look);
// A 640x480 BGR frame with clutter but no code.
cv::Mat emptyFrame(int background, double noise = 0);

}  // namespace codeframes
