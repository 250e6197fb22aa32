#pragma once
// When the camera AR backend sends the next frame to the recognition service. The service is
// asked at most kMaxPerSecond times in any second (a sliding window, not a fixed beat), with one
// request in flight at a time (the caller's rule), and the picture decides when within that:
//
// - A picture that has come to rest (it differs little from the frame before it) is sent at once
//   when it changed since the last one sent or that one was taken while the picture moved: a card
//   held up in front of the camera is asked about on its first still frame, not up to a fifth of a
//   second later, and not only while it was still a blur.
// - A picture that keeps moving is sent every kMovingInterval, as a steady 5-a-second stream
//   would: a shaking hand still gets its logo recognised.
// - A picture that has not changed since the last one sent is sent again only every
//   kStillInterval: a camera looking at the same wall does not keep the service busy.
//
// "Changed" and "at rest" compare small grey thumbnails (kThumbWidth × kThumbHeight, area
// averaged, so noise and light flicker average out) by their mean absolute difference in grey
// levels. Single-threaded; fed every new camera frame (look), asked whether to send (due), told
// when a request starts (started).
#include <chrono>
#include <deque>
#include <opencv2/core/mat.hpp>

namespace ar {

class RecognitionPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxPerSecond = 5;
  static constexpr std::chrono::milliseconds kMovingInterval{200};
  static constexpr std::chrono::milliseconds kStillInterval{1000};
  static constexpr int kThumbWidth = 32, kThumbHeight = 24;
  // Mean grey-level differences (0 … 255) of the thumbnails.
  static constexpr double kChanged = 6.0;  // from the last sent picture: something new in view
  static constexpr double kAtRest = 3.0;   // from the previous frame: the picture holds still

  // A new camera frame (8-bit BGR or grey) was taken at `now`.
  void look(const cv::Mat& frame);
  // Whether the newest frame looked at should be sent now.
  bool due(Clock::time_point now) const;
  // A request with the newest frame looked at started at `now`.
  void started(Clock::time_point now);

 private:
  static double difference(const cv::Mat& a, const cv::Mat& b);
  bool windowFull(Clock::time_point now) const;

  bool atRest() const;

  cv::Mat newest_, previous_, sent_;  // thumbnails
  bool sentAtRest_ = false;
  std::deque<Clock::time_point> starts_;  // the starts of the last second, oldest first
};

}  // namespace ar
