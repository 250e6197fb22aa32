#pragma once
// When the camera AR backend sends the next frame to the recognition service. The service is
// asked at most kMaxPerSecond times in any second (a sliding window, not a fixed beat), with one
// request in flight at a time (the caller's rule), and the picture decides when within that:
//
// - A picture that has come to rest (it differs little from the frame before it) is sent at once
//   when it changed since the last one sent or that one was taken while the picture moved: a card
//   held up in front of the camera is asked about on its first still frame, not up to a fifth of a
//   second later, and not only while it was still a blur.
// - A picture that comes out of a blur (markedly sharper than the frame before it and than the last
//   one sent) is sent at once too: a card brought to rest is sharp a frame before it holds still
//   (that frame differs from the blurred one before it), and the service can read it then.
// - A picture that keeps moving is sent every kMovingInterval, as a steady stream would, but never
//   with the last request of the second: that one is kept for the frame the picture comes to rest
//   on (or out of its blur on), which would otherwise wait for the window. A shaking hand still
//   gets its logo recognised.
// - A picture that has not changed since the last one sent is sent again only every
//   kStillInterval: a camera looking at the same wall does not keep the service busy.
//
// "Changed" and "at rest" compare small grey thumbnails (kThumbWidth × kThumbHeight, area
// averaged, so noise and light flicker average out; scaled to one mean brightness, so a passing
// shade or the camera's own exposure control is not something new in view) by their mean absolute
// difference in grey levels. "Sharp" is the variance of the Laplacian of the picture
// halved down to about kDetailWidth (averaged as well, so the sensor's noise does not count as
// detail): motion blur takes it away.
// Single-threaded; fed every new camera frame (look), asked whether to send (due), told when a
// request starts (started).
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
  static constexpr int kDetailWidth = 160;
  static constexpr double kMeanGrey = 128;  // the thumbnails' brightness
  // Mean grey-level differences (0 … 255) of the thumbnails.
  static constexpr double kChanged = 6.0;  // from the last sent picture: something new in view
  static constexpr double kAtRest = 3.0;   // from the previous frame: the picture holds still
  // Sharpness against the previous frame's and the last sent one's: the picture came out of a blur.
  static constexpr double kSharper = 1.5;

  // A new camera frame (8-bit BGR or grey) was taken at `now`.
  void look(const cv::Mat& frame);
  // Whether the newest frame looked at should be sent now.
  bool due(Clock::time_point now) const;
  // A request with the newest frame looked at started at `now`.
  void started(Clock::time_point now);

 private:
  static double difference(const cv::Mat& a, const cv::Mat& b);
  static double sharpness(const cv::Mat& detail);
  int inWindow(Clock::time_point now) const;  // requests started in the second up to now
  bool atRest() const;
  bool sharpened() const;

  cv::Mat newest_, previous_, sent_;  // thumbnails
  double newestSharpness_ = 0, previousSharpness_ = 0, sentSharpness_ = 0;
  bool sentAtRest_ = false;
  std::deque<Clock::time_point> starts_;  // the starts of the last second, oldest first
};

}  // namespace ar
