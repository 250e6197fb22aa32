/*
 * Builds 640x480 test pictures in stages: a cluttered background, a centred barcode for codeFrame
 * alone, then optional blur and noise. Each background comes from its own seeded generator, so one
 * kind gives the same clutter with or without a code. The noise is drawn from OpenCV's shared
 * default generator instead, so it depends on what was drawn before.
 */
#include "tests/codes/code_frames.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <opencv2/imgproc.hpp>

#include "tests/support/frames/placed_picture.h"

namespace codeframes {

namespace {

ZXing::BarcodeFormat zxing(Format format) {
  switch (format) {
    case Format::QRCode:
      return ZXing::BarcodeFormat::QRCode;
    case Format::EAN13:
      return ZXing::BarcodeFormat::EAN13;
    case Format::EAN8:
      return ZXing::BarcodeFormat::EAN8;
    case Format::UPCA:
      return ZXing::BarcodeFormat::UPCA;
    case Format::UPCE:
      return ZXing::BarcodeFormat::UPCE;
    case Format::Code128:
      return ZXing::BarcodeFormat::Code128;
  }
  return ZXing::BarcodeFormat::QRCode;
}

cv::Mat background(int kind) {
  cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(90 + 20 * kind, 110, 130 - 15 * kind));
  cv::RNG rng(1234 + kind);
  // The second corner is drawn from the generator for circles too, although only the rectangles of
  // the odd rounds use it.
  for (int i = 0; i < 25; ++i) {
    const cv::Point a(rng.uniform(0, 640), rng.uniform(0, 480));
    const cv::Point b(rng.uniform(0, 640), rng.uniform(0, 480));
    const cv::Scalar colour(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255));
    if (i % 2)
      cv::rectangle(frame, a, b, colour, cv::FILLED);
    else
      cv::circle(frame, a, rng.uniform(5, 60), colour, cv::FILLED);
  }
  return frame;
}

void finish(cv::Mat& frame, double blur, double noise) {
  if (blur > 0) cv::GaussianBlur(frame, frame, {0, 0}, blur);
  if (noise > 0) {
    // Noise is signed, so it is added in 16 bits, and the conversion back clamps: 250 + 10 becomes
    // 255 instead of wrapping round to 4.
    cv::Mat n(frame.size(), CV_16SC3);
    cv::randn(n, 0, noise);
    cv::Mat wide;
    frame.convertTo(wide, CV_16SC3);
    wide += n;
    wide.convertTo(frame, CV_8UC3);
  }
}

}  // namespace

cv::Mat codeFrame(Format format, const std::string& text, const Look& look) {
  const bool square = format == Format::QRCode;
  const int width = square ? 200 : 440, height = square ? 200 : 130;
  const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(zxing(format))
                                    .setMargin(square ? 4 : 14)
                                    .encode(text, width, height);
  const ZXing::Matrix<uint8_t> pixels = ZXing::ToMatrix<uint8_t>(bits);
  // This Mat borrows the memory of pixels instead of copying it, so pixels must outlive it. The
  // colour conversion only reads it and gives codeBgr memory of its own.
  cv::Mat code(pixels.height(), pixels.width(), CV_8UC1, const_cast<uint8_t*>(pixels.data()));
  cv::Mat codeBgr;
  cv::cvtColor(code, codeBgr, cv::COLOR_GRAY2BGR);

  cv::Mat frame = background(look.background);
  testsupport::placePicture(frame, codeBgr, {320, 240}, look.scale, look.tilt, look.rotation);
  finish(frame, look.blur, look.noise);
  return frame;
}

cv::Mat emptyFrame(int kind, double noise) {
  cv::Mat frame = background(kind);
  finish(frame, 0, noise);
  return frame;
}

}  // namespace codeframes
