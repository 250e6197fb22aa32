// When the camera AR backend asks the recognition service: pictures of a room and a card held up
// in it, fed at a camera's 30 frames a second, a request starting whenever the pacer says so.
#include "ar/recognition_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

using ar::RecognitionPacer;
using namespace std::chrono_literals;
constexpr auto kFrame = std::chrono::nanoseconds(33'333'334);  // 30 frames: just over 1 s

// A textured room, 320×240, the same every call (a fixed seed).
cv::Mat room() {
  cv::Mat m(240, 320, CV_8UC3);
  cv::RNG rng(7);
  rng.fill(m, cv::RNG::UNIFORM, 60, 200);
  cv::GaussianBlur(m, m, {9, 9}, 3);
  return m;
}

// The room with a card (a black and white board) whose top-left corner is at x.
cv::Mat withCard(int x) {
  cv::Mat m = room();
  cv::rectangle(m, {x, 60, 120, 120}, cv::Scalar::all(250), cv::FILLED);
  for (int i = 0; i < 4; ++i)
    cv::rectangle(m, {x + 10 + i * 26, 70 + i * 24, 20, 30}, cv::Scalar::all(10), cv::FILLED);
  return m;
}

// Feeds `frames` pictures (picture(i) for frame i) and returns the frames at which a request
// started; a request is over before the next frame (one in flight never holds one back here).
std::vector<int> run(int frames, const std::function<cv::Mat(int)>& picture) {
  RecognitionPacer pacer;
  const auto t0 = RecognitionPacer::Clock::time_point{} + 1h;
  std::vector<int> starts;
  for (int i = 0; i < frames; ++i) {
    const auto now = t0 + i * kFrame;
    pacer.look(picture(i));
    if (pacer.due(now)) {
      pacer.started(now);
      starts.push_back(i);
    }
  }
  return starts;
}

// No second of the run holds more than `most` starts.
void expectWithinRate(const std::vector<int>& starts, int most = RecognitionPacer::kMaxPerSecond) {
  for (std::size_t a = 0; a < starts.size(); ++a) {
    int inSecond = 0;
    for (std::size_t b = a; b < starts.size() && (starts[b] - starts[a]) * kFrame < 1s; ++b)
      ++inSecond;
    EXPECT_LE(inSecond, most) << "from frame " << starts[a];
  }
}

TEST(RecognitionPacer, AnUnchangingPictureIsAskedAboutOnceASecond) {
  const cv::Mat still = room();
  const auto starts = run(90, [&](int) { return still; });  // 3 s
  EXPECT_EQ(starts, (std::vector<int>{0, 30, 60}));
  // A shade passing over the same room (a third darker and back, as a camera's exposure control
  // also does) is not something new in view.
  const auto shaded = run(90, [&](int i) {
    cv::Mat m;
    still.convertTo(m, -1, 1 - 0.33 * std::sin(3.14159 * i / 89.0));
    return m;
  });
  EXPECT_EQ(shaded, (std::vector<int>{0, 30, 60}));
}

TEST(RecognitionPacer, ACardHeldUpIsAskedAboutOnItsFirstStillFrame) {
  // The room for a second, then the card slides in over 8 frames and stays.
  const auto starts = run(60, [](int i) {
    if (i < 30) return room();
    return withCard(std::min(20 + (i - 30) * 20, 160));
  });
  // The room's first frame; during the slide at most one request (a fifth of a second apart);
  // then the first frame at rest (frame 38: the card stopped at 37) at once.
  ASSERT_GE(starts.size(), 2u);
  EXPECT_EQ(starts.front(), 0);
  EXPECT_NE(std::find(starts.begin(), starts.end(), 38), starts.end())
      << "the first still frame of the card was not sent";
  for (int s : starts) EXPECT_TRUE(s == 0 || s >= 30) << "a request during the still room: " << s;
  expectWithinRate(starts);
}

TEST(RecognitionPacer, ACardComingOutOfItsBlurIsAskedAboutAtOnce) {
  // A camera's exposure lasts its frame: a card that moves d pixels in a frame is smeared over d.
  // It comes in over frames 33 … 39, slowing down, and rests from frame 40 on: frame 40 is the
  // first sharp one, but it still differs from the blurred frame 39 (it does not hold still yet).
  const int steps[] = {60, 55, 48, 40, 31, 22, 14};
  const auto starts = run(60, [&](int i) {
    if (i < 33) return room();
    if (i >= 40) return withCard(160);
    int left = 0;  // the way still to go after this frame
    for (int k = i - 32; k < 7; ++k) left += steps[k];
    const int smear = steps[i - 33];
    cv::Mat m = withCard(160 - left - smear / 2);
    cv::blur(m, m, {smear, 1});
    return m;
  });
  EXPECT_NE(std::find(starts.begin(), starts.end(), 40), starts.end())
      << "the card's first sharp frame was not sent";
  for (int s : starts)
    EXPECT_TRUE(s >= 33 || s % 30 == 0) << "more than once a second at the still room: " << s;
  expectWithinRate(starts);
}

TEST(RecognitionPacer, AMovingPictureKeepsTheLastRequestOfTheSecondForItsRestAndNoneIsOverFive) {
  // Steady motion for 2 s: every fifth of a second, but four in any second, not five.
  auto moving = run(60, [](int i) { return withCard((i * 7) % 180); });
  expectWithinRate(moving, RecognitionPacer::kMaxPerSecond - 1);
  EXPECT_GE(moving.size(), 8u);
  for (std::size_t k = 1; k < moving.size(); ++k)
    EXPECT_GE((moving[k] - moving[k - 1]) * kFrame, RecognitionPacer::kMovingInterval);
  // The motion stops at frame 45: its first frame at rest is asked about at once, with the
  // fifth request of that second.
  auto stopping = run(60, [](int i) { return withCard((std::min(i, 45) * 7) % 180); });
  EXPECT_NE(std::find(stopping.begin(), stopping.end(), 46), stopping.end());
  expectWithinRate(stopping);
  // A card put down in a new place every other frame, at rest each time: bounded by the window.
  auto jumping = run(60, [](int i) { return withCard(((i / 2) % 2) * 150); });
  expectWithinRate(jumping);
  EXPECT_EQ(jumping.size(), 10u);  // five in each of the two seconds
}

}  // namespace
