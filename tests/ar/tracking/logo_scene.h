#pragma once
// Test material for the logo tracker, made in code: a textured logo picture, a background, and
// frames that show the logo under a known homography with blur, noise, light changes and an
// occluding "hand". Deterministic for a given seed.
#include <opencv2/core.hpp>

#include "ar/tracking/plane_pose.h"

namespace artest {

// A logo of shapes, text and fine texture on a light card (8-bit grey).
cv::Mat makeLogo(cv::Size size = {320, 240}, int seed = 7);
// A low-contrast textured background (a desk) of the frame's size.
cv::Mat makeBackground(cv::Size size = {640, 480}, int seed = 11);

struct FrameLook {
  double blurSigma = 0;   // Gaussian blur of the whole frame (pixels)
  int motionBlur = 0;     // horizontal motion blur: the length of the smear (pixels)
  double noiseSigma = 0;  // Gaussian sensor noise (grey levels)
  double gain = 1;        // light: grey' = gain · grey + offset
  double offset = 0;
  cv::Rect occluder{};  // a dark textured rectangle over the frame (empty: none)
};

// The logo warped by `homography` (logo pixels → frame pixels) over the background.
cv::Mat renderFrame(const cv::Mat& logo, const cv::Mat& background, const cv::Matx33d& homography,
                    const FrameLook& look, cv::RNG& rng);

// The homography of `pose` for the logo, printed `widthMetres` wide, seen by `camera`.
cv::Matx33d homographyOf(const ar::PlanePose& pose, const cv::Mat& logo, double widthMetres,
                         const ar::CameraIntrinsics& camera = {});

// A pose `distance` metres ahead, shifted by (x, y) metres, turned by Euler degrees.
ar::PlanePose poseAt(double x, double y, double distance, engine::Vec3 eulerDegrees = {});

// The largest distance between the logo's corners under two homographies (pixels).
double cornerError(const cv::Matx33d& found, const cv::Matx33d& truth, cv::Size logo);

}  // namespace artest
