#pragma once
// 4×4 matrices for affine transforms: column-major storage (m[column * 4 + row], as OpenGL takes
// them), column vectors (p' = M · p), so A · B applies B first.
#include <array>

#include "engine/core/vec3.h"
#include "engine/math/quaternion.h"

namespace engine {

struct Matrix4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Matrix4 identity() { return {}; }
  static Matrix4 translation(Vec3 t);
  static Matrix4 scale(Vec3 s);
  static Matrix4 rotation(const Quaternion& q);
  // Translation · rotation · scale: scales first, then turns, then moves.
  static Matrix4 trs(Vec3 t, const Quaternion& r, Vec3 s);
  // A perspective projection (OpenGL clip space, the camera looking down its -Z):
  // `fovYDegrees` vertical field of view, `aspect` width / height, near and far distances > 0.
  static Matrix4 perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
  // 16 values in column-major order (a glTF node "matrix").
  static Matrix4 fromColumnMajor(const float* values);

  float& at(int row, int column) { return m[column * 4 + row]; }
  float at(int row, int column) const { return m[column * 4 + row]; }

  // M · (p, 1) without the projective divide (affine matrices).
  Vec3 transformPoint(Vec3 p) const;
  // M · (d, 0): the linear part only.
  Vec3 transformDirection(Vec3 d) const;
  // M · (p, 1) divided by the result's w (projections).
  Vec3 projectPoint(Vec3 p, float* w = nullptr) const;

  // The general inverse; the identity when the matrix cannot be inverted (zero determinant).
  Matrix4 inverse() const;
  // Whether the matrix has an inverse (determinant not zero).
  bool invertible() const;
};

Matrix4 operator*(const Matrix4& a, const Matrix4& b);

// Splits an affine matrix into translation, rotation and scale (M = T · R · S). A mirrored matrix
// (negative determinant) gets a negative X scale. Shear is dropped. Returns false for a matrix
// whose scale is zero on some axis (the rotation is then the identity).
bool decompose(const Matrix4& matrix, Vec3& translation, Quaternion& rotation, Vec3& scale);

}  // namespace engine
