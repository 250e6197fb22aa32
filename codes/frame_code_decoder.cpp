#include "codes/frame_code_decoder.h"

#include <ZXing/ReadBarcode.h>

namespace codes {

const ZXing::DecodeHints& FrameCodeDecoder::hints() {
  static const ZXing::DecodeHints h = [] {
    ZXing::DecodeHints x;
    x.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::EAN13 |
                 ZXing::BarcodeFormat::EAN8 | ZXing::BarcodeFormat::UPCA |
                 ZXing::BarcodeFormat::UPCE | ZXing::BarcodeFormat::Code128);
    x.setTryHarder(true);
    x.setTryRotate(true);
    // One code is all a scan takes; asking for more also trips an assertion of ZXing-cpp 1.4
    // when it compares a barcode it read on several lines with another result.
    x.setMaxNumberOfSymbols(1);
    return x;
  }();
  return h;
}

std::optional<std::string> FrameCodeDecoder::decode(const cv::Mat& frame) const {
  if (frame.empty() || frame.depth() != CV_8U) return std::nullopt;
  const int channels = frame.channels();
  if (channels != 1 && channels != 3) return std::nullopt;
  const ZXing::ImageView view(frame.data, frame.cols, frame.rows,
                              channels == 1 ? ZXing::ImageFormat::Lum : ZXing::ImageFormat::BGR,
                              static_cast<int>(frame.step));
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints()))
    if (result.isValid() && !result.text().empty()) return result.text();
  return std::nullopt;
}

}  // namespace codes
