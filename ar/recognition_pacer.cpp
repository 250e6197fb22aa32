#include "ar/recognition_pacer.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace ar {

void RecognitionPacer::look(const cv::Mat& frame) {
  if (frame.empty()) return;
  cv::Mat grey;
  if (frame.channels() == 3)
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  else
    grey = frame;
  previous_ = std::move(newest_);
  cv::resize(grey, newest_, {kThumbWidth, kThumbHeight}, 0, 0, cv::INTER_AREA);
}

double RecognitionPacer::difference(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_L1) / static_cast<double>(a.total());
}

bool RecognitionPacer::windowFull(Clock::time_point now) const {
  int inWindow = 0;
  for (auto t : starts_)
    if (now - t < std::chrono::seconds(1)) ++inWindow;
  return inWindow >= kMaxPerSecond;
}

bool RecognitionPacer::due(Clock::time_point now) const {
  if (newest_.empty() || windowFull(now)) return false;
  if (starts_.empty() || sent_.empty()) return true;  // the first picture
  const auto since = now - starts_.back();
  if (!atRest()) return since >= kMovingInterval;
  const bool changed = difference(newest_, sent_) > kChanged;
  return changed || !sentAtRest_ || since >= kStillInterval;
}

bool RecognitionPacer::atRest() const {
  return previous_.empty() ||
         difference(newest_, previous_) <= kAtRest;  // the first: no sign of motion
}

void RecognitionPacer::started(Clock::time_point now) {
  sentAtRest_ = atRest();
  sent_ = newest_.clone();
  starts_.push_back(now);
  while (!starts_.empty() && now - starts_.front() >= std::chrono::seconds(1)) starts_.pop_front();
}

}  // namespace ar
