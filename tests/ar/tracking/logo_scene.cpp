/*
 * Draws the pictures for the logo tracker's tests and measures how well a homography was found. A
 * test makes a logo and a background, turns a pose into a homography and has renderFrame put them
 * together; cornerError then compares the tracker's homography with the one used for drawing. The
 * effects are applied in the order of a real shot: occluder, blur, light, then sensor noise.
 */
#include "tests/ar/tracking/logo_scene.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace artest {

cv::Mat makeLogo(cv::Size size, int seed) {
  // All the shapes and the grain draw from this one generator, so adding or moving a draw changes
  // everything drawn after it for the same seed.
  cv::RNG rng(static_cast<uint64_t>(seed));
  cv::Mat logo(size, CV_8U, cv::Scalar(235));
  auto point = [&] { return cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)); };
  auto shade = [&] { return cv::Scalar(rng.uniform(0, 200)); };
  for (int i = 0; i < 14; ++i) cv::rectangle(logo, point(), point(), shade(), cv::FILLED);
  for (int i = 0; i < 14; ++i)
    cv::circle(logo, point(), rng.uniform(6, size.height / 6), shade(), cv::FILLED, cv::LINE_AA);
  for (int i = 0; i < 10; ++i)
    cv::line(logo, point(), point(), shade(), rng.uniform(2, 6), cv::LINE_AA);
  // Text grows with the logo: at a width of 320 the scale is about 1.45, so "FAIR" is drawn at
  // size 2.9 with strokes of 4 pixels (4.36 cut down).
  const double textScale = size.width / 220.0;
  cv::putText(logo, "FAIR", {size.width / 10, size.height / 2}, cv::FONT_HERSHEY_DUPLEX,
              2.0 * textScale, cv::Scalar(20), static_cast<int>(3 * textScale), cv::LINE_AA);
  cv::putText(logo, "Stand B12", {size.width / 8, size.height * 4 / 5}, cv::FONT_HERSHEY_SIMPLEX,
              1.0 * textScale, cv::Scalar(250), static_cast<int>(2 * textScale), cv::LINE_AA);
  // Signed 16 bits keep the negative half of the grain, which 8 bits would cut to 0; the sum is
  // clipped to 0 … 255 only on the way back.
  cv::Mat grain(size, CV_16S);
  rng.fill(grain, cv::RNG::NORMAL, 0, 18);
  cv::GaussianBlur(grain, grain, {0, 0}, 1.2);
  cv::Mat out;
  logo.convertTo(out, CV_16S);
  out += grain;
  out.convertTo(logo, CV_8U);
  // Drawn after the grain, so the frame around the card stays an even grey.
  cv::rectangle(logo, {0, 0}, {size.width - 1, size.height - 1}, cv::Scalar(40), 3);
  return logo;
}

cv::Mat makeBackground(cv::Size size, int seed) {
  cv::RNG rng(static_cast<uint64_t>(seed));
  cv::Mat noise(size, CV_32F);
  rng.fill(noise, cv::RNG::NORMAL, 0, 40);
  cv::GaussianBlur(noise, noise, {0, 0}, 6);
  cv::Mat desk;
  // The noise lies around 0; adding 120 moves it to a middle grey before it becomes unsigned.
  noise.convertTo(desk, CV_8U, 1.0, 120);
  for (int i = 0; i < 6; ++i)
    cv::ellipse(desk, {rng.uniform(0, size.width), rng.uniform(0, size.height)},
                {rng.uniform(20, 90), rng.uniform(10, 50)}, rng.uniform(0, 180), 0, 360,
                cv::Scalar(rng.uniform(80, 170)), cv::FILLED, cv::LINE_AA);
  cv::GaussianBlur(desk, desk, {0, 0}, 1.5);
  return desk;
}

cv::Mat renderFrame(const cv::Mat& logo, const cv::Mat& background, const cv::Matx33d& homography,
                    const FrameLook& look, cv::RNG& rng) {
  cv::Mat frame = background.clone();
  // The transparent border leaves pixels outside the logo as they are, so the background shows
  // there. This relies on the frame already having its size and the logo's 8-bit type; the clone
  // also keeps the caller's background unchanged.
  cv::warpPerspective(logo, frame, cv::Mat(homography), frame.size(), cv::INTER_LINEAR,
                      cv::BORDER_TRANSPARENT);
  if (!look.occluder.empty()) {
    // Cut to the frame, since a region reaching outside it cannot be addressed: in a 640 wide
    // frame, a rectangle at x = 600 and 100 wide keeps 40 columns. One wholly outside is skipped.
    const cv::Rect r = look.occluder & cv::Rect({0, 0}, frame.size());
    if (!r.empty()) {
      cv::Mat hand(r.size(), CV_8U);
      rng.fill(hand, cv::RNG::UNIFORM, 60, 110);
      cv::GaussianBlur(hand, hand, {0, 0}, 3);
      hand.copyTo(frame(r));
    }
  }
  if (look.blurSigma > 0) cv::GaussianBlur(frame, frame, {0, 0}, look.blurSigma);
  if (look.motionBlur > 1) {
    cv::Mat smear = cv::Mat::zeros(look.motionBlur, look.motionBlur, CV_32F);
    // Only the middle row has weights, which makes the smear horizontal, and they add up to 1 to
    // keep the brightness: a length of 5 gives five times 0.2.
    smear.row(look.motionBlur / 2).setTo(1.0f / static_cast<float>(look.motionBlur));
    cv::filter2D(frame, frame, -1, smear);
  }
  cv::Mat wide;
  // Light and noise are added up in floating point and clipped once at the end, so a grey pushed
  // above 255 can still be brought back by negative noise.
  frame.convertTo(wide, CV_32F, look.gain, look.offset);
  if (look.noiseSigma > 0) {
    cv::Mat noise(frame.size(), CV_32F);
    // The generator belongs to the caller and moves on with each use, so successive frames get
    // different noise.
    rng.fill(noise, cv::RNG::NORMAL, 0, look.noiseSigma);
    wide += noise;
  }
  wide.convertTo(frame, CV_8U);
  return frame;
}

cv::Matx33d homographyOf(const ar::PlanePose& pose, const cv::Mat& logo, double widthMetres,
                         const ar::CameraIntrinsics& camera) {
  return ar::homographyFromPose(pose, {logo.size(), widthMetres}, camera);
}

ar::PlanePose poseAt(double x, double y, double distance, engine::Vec3 eulerDegrees) {
  // The camera looks along negative z, so a distance of 0.5 becomes z = -0.5.
  return {{static_cast<float>(x), static_cast<float>(y), static_cast<float>(-distance)},
          engine::Quaternion::fromEuler(eulerDegrees)};
}

double cornerError(const cv::Matx33d& found, const cv::Matx33d& truth, cv::Size logo) {
  double worst = 0;
  const double w = logo.width, h = logo.height;
  for (const cv::Point2d p :
       {cv::Point2d(0, 0), cv::Point2d(w, 0), cv::Point2d(w, h), cv::Point2d(0, h)})
    worst = std::max(worst, cv::norm(ar::mapPoint(found, p) - ar::mapPoint(truth, p)));
  return worst;
}

}  // namespace artest
