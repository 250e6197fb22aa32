/*
 * Draws pictures from numbered seeds, so a test can ask for a logo or a background by number and
 * get the same drawing again. A logo and a scene share the same random shapes; a frame warps the
 * logo into its scene, lays the covering band over it and only then passes through the common
 * light, blur and noise step. That order makes background, logo and band look taken by one camera.
 * The noise is the exception to the seeding: it comes from OpenCV's per-thread default generator
 * and so depends on what was drawn before.
 */
#include "tests/server/recognition/logo_frames.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/frames/placed_picture.h"

namespace logoframes {

namespace {

// The braces fix the order of the three draws from left to right, which keeps a seed's colours
// stable.
cv::Scalar colour(cv::RNG& rng) {
  return {static_cast<double>(rng.uniform(0, 256)), static_cast<double>(rng.uniform(0, 256)),
          static_cast<double>(rng.uniform(0, 256))};
}

// `largest` must be above 4, as the upper bound of uniform() is exclusive. Shapes may run over the
// edge, where OpenCV clips them.
void shapes(cv::Mat& picture, cv::RNG& rng, int count, int largest) {
  for (int i = 0; i < count; ++i) {
    const cv::Point a(rng.uniform(0, picture.cols), rng.uniform(0, picture.rows));
    const int size = rng.uniform(4, largest);
    switch (rng.uniform(0, 4)) {
      case 0:
        cv::rectangle(picture, a, a + cv::Point(size, rng.uniform(4, largest)), colour(rng),
                      cv::FILLED);
        break;
      case 1:
        cv::circle(picture, a, size / 2, colour(rng), cv::FILLED);
        break;
      case 2: {
        // Three points are convex wherever they fall, which fillConvexPoly needs.
        std::vector<cv::Point> triangle = {a, a + cv::Point(size, rng.uniform(-size, size)),
                                           a + cv::Point(rng.uniform(-size, size), size)};
        cv::fillConvexPoly(picture, triangle, colour(rng));
        break;
      }
      default:
        cv::line(picture, a, a + cv::Point(rng.uniform(-size, size), rng.uniform(-size, size)),
                 colour(rng), rng.uniform(2, 6));
    }
  }
}

cv::Mat scene(int kind) {
  // Only the blue channel varies, in five steps: kind 7 gives 100 + 10 * 2 = 120. Kinds 2 and 7
  // share this tint but differ in their shapes through the seed.
  cv::Mat s(480, 640, CV_8UC3, cv::Scalar(100 + 10 * (kind % 5), 120, 110));
  cv::RNG rng(777 + static_cast<std::uint64_t>(kind));
  cv::GaussianBlur(s, s, {0, 0}, 3);
  shapes(s, rng, 40, 90);
  cv::GaussianBlur(s, s, {0, 0}, 1.5);  // the background is out of focus
  return s;
}

// Noise comes last, as sensor noise does; added before the blur it would be smoothed away.
void finish(cv::Mat& frame, const View& v) {
  // Saturates at the ends: with light 1.3 and shift 40 a level of 200 becomes 300 and is stored as
  // 255.
  frame.convertTo(frame, -1, v.light, v.lightShift);
  if (v.blur > 0) cv::GaussianBlur(frame, frame, {0, 0}, v.blur);
  if (v.noise > 0) {
    // Signed 16-bit values hold negative noise and sums above 255; clamping waits for the last
    // conversion.
    cv::Mat n(frame.size(), CV_16SC3), wide;
    cv::randn(n, 0, v.noise);
    frame.convertTo(wide, CV_16SC3);
    wide += n;
    wide.convertTo(frame, CV_8UC3);
  }
}

}  // namespace

cv::Mat logo(int number) {
  cv::RNG rng(0x5eed0000ULL + static_cast<std::uint64_t>(number));
  cv::Mat picture(240, 320, CV_8UC3);
  const cv::Scalar top = colour(rng), bottom = colour(rng);
  for (int y = 0; y < picture.rows; ++y)
    picture.row(y).setTo(top + (bottom - top) * (static_cast<double>(y) / picture.rows));
  shapes(picture, rng, 70, 60);
  // Drawn after the shapes, so that the name stands on a plain ground.
  cv::rectangle(picture, {10, 170}, {310, 230}, colour(rng), cv::FILLED);
  cv::putText(picture, "Stand " + std::to_string(number), {20, 215}, cv::FONT_HERSHEY_DUPLEX, 1.3,
              colour(rng), 3);
  return picture;
}

std::string logoPng(int number) {
  std::vector<unsigned char> bytes;
  cv::imencode(".png", logo(number), bytes);
  return {bytes.begin(), bytes.end()};
}

cv::Mat frame(int number, const View& v) {
  // `warp` takes logo pixels to frame pixels, so the band below can be laid out in the logo's own
  // coordinates.
  const cv::Mat l = logo(number);
  cv::Mat out = scene(v.scene);
  const cv::Mat warp = testsupport::placePicture(out, l, {320, 240}, v.scale, v.tilt, v.rotation);
  const float lw = static_cast<float>(l.cols), lh = static_cast<float>(l.rows);
  // With occlusion 0.35 the band starts at x = 320 * 0.65 = 208 and ends 10 pixels beyond the
  // logo's edges, leaving no rim uncovered.
  if (v.occlusion > 0) {
    // A skin-coloured band across the logo's right part, as a hand holding the card.
    std::vector<cv::Point2f> band = {{lw * static_cast<float>(1 - v.occlusion), -10},
                                     {lw + 10, -10},
                                     {lw + 10, lh + 10},
                                     {lw * static_cast<float>(1 - v.occlusion), lh + 10}};
    cv::perspectiveTransform(band, band, warp);
    std::vector<cv::Point> hand(band.begin(), band.end());
    cv::fillConvexPoly(out, hand, cv::Scalar(120, 150, 200));
  }
  finish(out, v);
  return out;
}

cv::Mat emptyFrame(int kind, double noise) {
  cv::Mat out = scene(kind);
  // The other members keep their defaults, so light and blur leave the scene alone.
  finish(out, {.noise = noise});
  return out;
}

std::string greyJpeg(const cv::Mat& frame, int quality) {
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  std::vector<unsigned char> bytes;
  cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
  return {bytes.begin(), bytes.end()};
}

}  // namespace logoframes
