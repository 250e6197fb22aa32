#pragma once
// The camera's intrinsics and the pose of a flat printed picture (a logo) seen through a
// homography, in the engine's camera space.
//
// Pixels. Picture and frame pixels are OpenCV image coordinates: the origin at the top-left
// corner, x to the right, y downwards (unlike the engine's screen points, which start at the
// bottom left). A homography maps picture pixels to frame pixels: (u', v', w)ᵀ = H · (u, v, 1)ᵀ.
//
// Camera. A pinhole with square pixels and the principal point at the frame's centre; its
// focal length follows from the vertical field of view as engine::Camera has it
// (fieldOfView, 60 degrees by default): f = (height / 2) / tan(fieldOfView / 2).
//
// Pose. Given in the camera space of engine/render/camera.h: x right, y up, the camera looking
// down its -Z. The logo's own frame has its origin at the picture's centre, +X toward the
// picture's right edge, +Y toward its top edge and +Z out of the printed face, toward whoever
// looks at it; lengths are metres (the printed width is given, the height follows from the
// picture's aspect). An upright logo 0.5 m straight ahead therefore has the position (0, 0, -0.5)
// and the identity rotation. Content made a child of an object that has this pose under the
// main camera's object sits on the logo; its local +Z stands out of the logo.
#include <opencv2/core.hpp>
#include <optional>

#include "engine/core/vec3.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"

namespace ar {

struct CameraIntrinsics {
  int width = 640;
  int height = 480;
  // Vertical field of view in degrees (as engine::Camera::fieldOfView).
  float fieldOfView = 60.0f;

  // The same camera for a frame of another size (the field of view is kept).
  CameraIntrinsics forFrame(cv::Size frame) const {
    return {frame.width, frame.height, fieldOfView};
  }
  // Focal length in pixels.
  double focalLength() const;
  // The 3×3 camera matrix K (fx = fy = focalLength(), principal point at the centre).
  cv::Matx33d matrix() const;
};

// Where a logo is: the placement of its frame (above) in camera space.
struct PlanePose {
  engine::Vec3 position;
  engine::Quaternion rotation;

  // The rotation as the engine's Euler angles in degrees (engine/math/quaternion.h).
  engine::Vec3 eulerDegrees() const { return rotation.toEuler(); }
  // Logo frame → camera space.
  engine::Matrix4 matrix() const { return engine::Matrix4::trs(position, rotation, {1, 1, 1}); }
};

// The size of a flat picture in pixels and its printed width in metres.
struct PlaneSize {
  cv::Size pixels;
  double widthMetres = 0.2;

  double metresPerPixel() const { return widthMetres / pixels.width; }
};

// The pose that shows `plane` through `homography` (picture → frame pixels). Empty when the
// homography cannot be a view of the plane's printed face from in front of the camera: not
// finite, degenerate (rank below 3), mirrored (the face seen from behind) or the plane behind
// the camera.
std::optional<PlanePose> poseFromHomography(const cv::Matx33d& homography, const PlaneSize& plane,
                                            const CameraIntrinsics& camera);

// The homography (picture → frame pixels, normalised so H(2,2) = 1) that shows `plane` at
// `pose`; the inverse of poseFromHomography for a plane in front of the camera.
cv::Matx33d homographyFromPose(const PlanePose& pose, const PlaneSize& plane,
                               const CameraIntrinsics& camera);

// The picture pixel's position in the frame under `homography` (with the projective divide).
cv::Point2d mapPoint(const cv::Matx33d& homography, cv::Point2d picturePixel);

}  // namespace ar
