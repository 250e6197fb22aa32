// Reading codes in camera frames: the scanner's frame decoder against bare ZXing-cpp
// ReadBarcodes on the same 640x480 BGR frames with the same hints (goal: at most 1.1 times).
// The frames: QR, EAN-13, EAN-8, UPC-A, UPC-E and Code 128 under perspective, rotation, blur and
// noise, and frames without a code (those cost the most: every pass runs to its end).
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include "bench/support/ratios.h"
#include "codes/frame_code_decoder.h"
#include "tests/codes/code_frames.h"

namespace {

using codeframes::Format;
using codeframes::Look;

const std::vector<cv::Mat>& frames() {
  static const std::vector<cv::Mat> all = [] {
    std::vector<cv::Mat> f;
    f.push_back(codeframes::codeFrame(Format::QRCode, "https://fair.test/c/logo-42",
                                      {.rotation = 25, .tilt = 0.2, .background = 1}));
    f.push_back(codeframes::codeFrame(Format::EAN13, "4006381333931", {.noise = 8}));
    f.push_back(codeframes::codeFrame(Format::EAN8, "96385074", {.rotation = 90, .blur = 0.7}));
    f.push_back(codeframes::codeFrame(Format::UPCA, "036000291452", {.tilt = 0.1}));
    f.push_back(codeframes::codeFrame(Format::UPCE, "01234565", {.scale = 0.8}));
    f.push_back(codeframes::codeFrame(Format::Code128, "B12-2026", {.rotation = 5}));
    f.push_back(codeframes::emptyFrame(2, 8));
    f.push_back(codeframes::emptyFrame(3, 8));
    return f;
  }();
  return all;
}

void BM_BareReadBarcodes(benchmark::State& state) {
  const ZXing::DecodeHints hints = codes::FrameCodeDecoder::hints();
  std::size_t found = 0;
  for (auto _ : state)
    for (const cv::Mat& frame : frames()) {
      const ZXing::ImageView view(frame.data, frame.cols, frame.rows, ZXing::ImageFormat::BGR,
                                  static_cast<int>(frame.step));
      ZXing::Results results = ZXing::ReadBarcodes(view, hints);
      for (const ZXing::Result& r : results) found += r.isValid() && !r.text().empty();
      benchmark::DoNotOptimize(results);
    }
  benchmark::DoNotOptimize(found);
  state.counters["codes_per_pass"] = static_cast<double>(found) / state.iterations();
}
BENCHMARK(BM_BareReadBarcodes)->Unit(benchmark::kMillisecond);

void BM_FrameCodeDecoder(benchmark::State& state) {
  const codes::FrameCodeDecoder decoder;
  std::size_t found = 0;
  for (auto _ : state)
    for (const cv::Mat& frame : frames()) {
      auto text = decoder.decode(frame);
      found += text.has_value();
      benchmark::DoNotOptimize(text);
    }
  benchmark::DoNotOptimize(found);
  state.counters["codes_per_pass"] = static_cast<double>(found) / state.iterations();
}
BENCHMARK(BM_FrameCodeDecoder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return fairbench::runWithRatios(argc, argv,
                                  {{"BM_FrameCodeDecoder", "BM_BareReadBarcodes", "<= 1.1"}});
}
