#include "ar/recognition_pacer.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace ar {

void RecognitionPacer::look(const cv::Mat& frame) {
  if (frame.empty()) return;
  cv::Mat detail;
  if (frame.channels() == 3)
    cv::cvtColor(frame, detail, cv::COLOR_BGR2GRAY);
  else
    detail = frame;
  // Halved with the Gaussian pyramid (which averages the noise away, and costs less than an area
  // average of the whole frame) down to about kDetailWidth.
  while (detail.cols > kDetailWidth * 3 / 2) cv::pyrDown(detail, detail);
  previous_ = std::move(newest_);
  previousSharpness_ = newestSharpness_;
  cv::resize(detail, newest_, {kThumbWidth, kThumbHeight}, 0, 0, cv::INTER_AREA);
  newest_.convertTo(newest_, CV_32F, kMeanGrey / std::max(cv::mean(newest_)[0], 1.0));
  newestSharpness_ = sharpness(detail);
}

// The variance of the 4-neighbour Laplacian over the picture's inner pixels (8-bit grey), summed
// in integers: a fifth of what OpenCV's filter and statistics cost on such a small picture.
double RecognitionPacer::sharpness(const cv::Mat& detail) {
  if (detail.rows < 3 || detail.cols < 3) return 0;
  std::int64_t sum = 0, squares = 0;
  for (int y = 1; y + 1 < detail.rows; ++y) {
    const std::uint8_t* up = detail.ptr<std::uint8_t>(y - 1);
    const std::uint8_t* row = detail.ptr<std::uint8_t>(y);
    const std::uint8_t* down = detail.ptr<std::uint8_t>(y + 1);
    for (int x = 1; x + 1 < detail.cols; ++x) {
      const int l = up[x] + down[x] + row[x - 1] + row[x + 1] - 4 * row[x];
      sum += l;
      squares += l * l;
    }
  }
  const double n = static_cast<double>(detail.rows - 2) * (detail.cols - 2);
  const double mean = static_cast<double>(sum) / n;
  return static_cast<double>(squares) / n - mean * mean;
}

double RecognitionPacer::difference(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_L1) / static_cast<double>(a.total());
}

int RecognitionPacer::inWindow(Clock::time_point now) const {
  int count = 0;
  for (auto t : starts_)
    if (now - t < std::chrono::seconds(1)) ++count;
  return count;
}

bool RecognitionPacer::due(Clock::time_point now) const {
  const int started = inWindow(now);
  if (newest_.empty() || started >= kMaxPerSecond) return false;
  if (starts_.empty() || sent_.empty()) return true;  // the first picture
  const auto since = now - starts_.back();
  if (!atRest()) return sharpened() || (since >= kMovingInterval && started < kMaxPerSecond - 1);
  const bool changed = difference(newest_, sent_) > kChanged;
  return changed || !sentAtRest_ || since >= kStillInterval;
}

bool RecognitionPacer::atRest() const {
  return previous_.empty() ||
         difference(newest_, previous_) <= kAtRest;  // the first: no sign of motion
}

bool RecognitionPacer::sharpened() const {
  return newestSharpness_ > kSharper * std::max(previousSharpness_, sentSharpness_);
}

void RecognitionPacer::started(Clock::time_point now) {
  sentAtRest_ = atRest();
  sent_ = newest_.clone();
  sentSharpness_ = newestSharpness_;
  starts_.push_back(now);
  while (!starts_.empty() && now - starts_.front() >= std::chrono::seconds(1)) starts_.pop_front();
}

}  // namespace ar
