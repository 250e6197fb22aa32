#include "ar/tracking/plane_pose.h"

#include <cmath>
#include <numbers>
#include <opencv2/core/matx.hpp>

namespace ar {
namespace {

// OpenCV's camera looks down +Z with y downwards; the engine's looks down -Z with y upwards. The
// same flip turns a picture frame with y down and z into the picture (OpenCV's object frame)
// into the logo frame with y up and z out of the face. Both are diag(1, -1, -1).
const cv::Matx33d kFlip(1, 0, 0, 0, -1, 0, 0, 0, -1);

// Picture pixels → plane metres in OpenCV's object frame (origin at the centre, y down).
cv::Matx33d pixelsToPlane(const PlaneSize& plane) {
  const double s = plane.metresPerPixel();
  return {s, 0, -s * plane.pixels.width / 2.0, 0, s, -s * plane.pixels.height / 2.0, 0, 0, 1};
}

cv::Matx33d rotationOf(const engine::Quaternion& q) {
  const engine::Matrix4 m = engine::Matrix4::rotation(q.normalized());
  cv::Matx33d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m.at(i, j);
  return r;
}

engine::Quaternion quaternionOf(const cv::Matx33d& r) {
  engine::Matrix4 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.at(i, j) = static_cast<float>(r(i, j));
  engine::Vec3 t, s;
  engine::Quaternion q;
  engine::decompose(m, t, q, s);
  return q;
}

bool finite(const cv::Matx33d& m) {
  for (double v : m.val)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

double CameraIntrinsics::focalLength() const {
  const double halfFov = fieldOfView * std::numbers::pi / 360.0;
  return height / 2.0 / std::tan(halfFov);
}

cv::Matx33d CameraIntrinsics::matrix() const {
  const double f = focalLength();
  return {f, 0, width / 2.0, 0, f, height / 2.0, 0, 0, 1};
}

// K⁻¹ · H · A (A: plane metres → picture pixels) is λ·[r1 r2 t] of OpenCV's camera. The scale
// comes from the mean length of the first two columns; the rotation is the nearest true
// rotation (by SVD) to [r1 r2 r1×r2], so a slightly noisy homography still gives a rigid pose.
std::optional<PlanePose> poseFromHomography(const cv::Matx33d& homography, const PlaneSize& plane,
                                            const CameraIntrinsics& camera) {
  if (!finite(homography) || plane.pixels.width <= 0 || plane.pixels.height <= 0 ||
      !(plane.widthMetres > 0))
    return std::nullopt;
  const cv::Matx33d m = camera.matrix().inv() * homography * pixelsToPlane(plane).inv();
  if (!finite(m) || std::abs(cv::determinant(m)) < 1e-12) return std::nullopt;
  cv::Vec3d m1(m(0, 0), m(1, 0), m(2, 0)), m2(m(0, 1), m(1, 1), m(2, 1)),
      m3(m(0, 2), m(1, 2), m(2, 2));
  double lambda = 2.0 / (cv::norm(m1) + cv::norm(m2));
  if (m3[2] < 0) lambda = -lambda;  // the plane's centre in front of the camera
  const cv::Vec3d r1 = m1 * lambda, r2 = m2 * lambda, t = m3 * lambda;
  const cv::Vec3d r3 = r1.cross(r2);
  // r3 points into the picture; from in front its face is seen, so it points away from the
  // camera, along the ray to the centre. Otherwise this is a mirrored view (the back side).
  if (r3.dot(t) <= 0 || t[2] <= 0) return std::nullopt;
  cv::Matx33d approx(r1[0], r2[0], r3[0], r1[1], r2[1], r3[1], r1[2], r2[2], r3[2]);
  cv::Mat w, u, vt;
  cv::SVD::compute(cv::Mat(approx), w, u, vt);
  cv::Matx33d rotation = cv::Matx33d(cv::Mat(u * vt));
  if (cv::determinant(rotation) < 0) return std::nullopt;

  const cv::Matx33d engineRotation = kFlip * rotation * kFlip;
  const cv::Vec3d position = kFlip * t;
  return PlanePose{{static_cast<float>(position[0]), static_cast<float>(position[1]),
                    static_cast<float>(position[2])},
                   quaternionOf(engineRotation)};
}

cv::Matx33d homographyFromPose(const PlanePose& pose, const PlaneSize& plane,
                               const CameraIntrinsics& camera) {
  const cv::Matx33d r = kFlip * rotationOf(pose.rotation) * kFlip;
  const cv::Vec3d t = kFlip * cv::Vec3d(pose.position.x, pose.position.y, pose.position.z);
  const cv::Matx33d rt(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0), r(2, 1), t[2]);
  cv::Matx33d h = camera.matrix() * rt * pixelsToPlane(plane);
  return h * (1.0 / h(2, 2));
}

cv::Point2d mapPoint(const cv::Matx33d& homography, cv::Point2d p) {
  const cv::Vec3d q = homography * cv::Vec3d(p.x, p.y, 1.0);
  return {q[0] / q[2], q[1] / q[2]};
}

}  // namespace ar
