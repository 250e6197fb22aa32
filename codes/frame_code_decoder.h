#pragma once
// Reads the codes the scanner knows (QR, EAN-13, EAN-8, UPC-A, UPC-E, Code 128) in one camera
// picture with ZXing-cpp, trying hard (rotations, inverted and blurred codes).
#include <ZXing/DecodeHints.h>

#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>

namespace codes {

class FrameCodeDecoder {
 public:
  // The text of the first valid code in `frame` (8-bit BGR or grey), or nothing.
  std::optional<std::string> decode(const cv::Mat& frame) const;
  // What ZXing-cpp is asked to look for.
  static const ZXing::DecodeHints& hints();
};

}  // namespace codes
