/*
 * Builds, combines, inverts and takes apart 4×4 transforms that act on column vectors, with the
 * translation in column 3 and the storage in m running column by column. The builders set entries
 * through at(row, column), and the product a * b applies b first. transformPoint and
 * transformDirection use the top three rows; projectPoint adds the bottom row and the divide that
 * a perspective matrix needs. decompose reverses trs for matrices without shear.
 */
#include "engine/math/matrix4.h"

#include <cmath>
#include <numbers>

#include "engine/math/vec_math.h"

namespace engine {

// Writes just the offset entries, relying on a default Matrix4 being the identity.
Matrix4 Matrix4::translation(Vec3 t) {
  Matrix4 r;
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

Matrix4 Matrix4::scale(Vec3 s) {
  Matrix4 r;
  r.at(0, 0) = s.x;
  r.at(1, 1) = s.y;
  r.at(2, 2) = s.z;
  return r;
}

Matrix4 Matrix4::rotation(const Quaternion& rotation) {
  // The formulas below hold for unit quaternions. A quarter turn about Z has w = z = 0.7071, which
  // gives (0,0) = 0, (1,0) = 1 and (0,1) = -1, so X turns to Y.
  const Quaternion q = rotation.normalized();
  Matrix4 r;
  r.at(0, 0) = 1 - 2 * (q.y * q.y + q.z * q.z);
  r.at(0, 1) = 2 * (q.x * q.y - q.w * q.z);
  r.at(0, 2) = 2 * (q.x * q.z + q.w * q.y);
  r.at(1, 0) = 2 * (q.x * q.y + q.w * q.z);
  r.at(1, 1) = 1 - 2 * (q.x * q.x + q.z * q.z);
  r.at(1, 2) = 2 * (q.y * q.z - q.w * q.x);
  r.at(2, 0) = 2 * (q.x * q.z - q.w * q.y);
  r.at(2, 1) = 2 * (q.y * q.z + q.w * q.x);
  r.at(2, 2) = 1 - 2 * (q.x * q.x + q.y * q.y);
  return r;
}

// Equals translation * rotation * scale without the two products: scaling the columns makes the
// scale act first. With scale (2, 1, 1), no rotation and offset (5, 0, 0), the point (1, 0, 0)
// lands at x = 7.
Matrix4 Matrix4::trs(Vec3 t, const Quaternion& q, Vec3 s) {
  Matrix4 r = rotation(q);
  for (int row = 0; row < 3; ++row) {
    r.at(row, 0) *= s.x;
    r.at(row, 1) *= s.y;
    r.at(row, 2) *= s.z;
  }
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

// The view looks along -Z and depth maps to -1..1. With near 1 and far 3, the depth entries are -2
// and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1. The aspect must not be 0 and the
// planes must differ.
Matrix4 Matrix4::perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
  // Dividing by 360 both halves the angle and converts it to radians: 90 degrees gives tan(45°) =
  // 1, so f = 1.
  const float f = 1.0f / std::tan(fovYDegrees * std::numbers::pi_v<float> / 360.0f);
  Matrix4 r;
  // Clears the identity's diagonal; a 1 left at (3,3) would make w equal 1 - z instead of -z.
  r.m.fill(0);
  r.at(0, 0) = f / aspect;
  r.at(1, 1) = f;
  r.at(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
  r.at(2, 3) = 2 * farPlane * nearPlane / (nearPlane - farPlane);
  r.at(3, 2) = -1;
  return r;
}

// The caller must supply 16 readable floats.
Matrix4 Matrix4::fromColumnMajor(const float* values) {
  Matrix4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = values[i];
  return r;
}

Vec3 Matrix4::transformPoint(Vec3 p) const {
  return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
          at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
          at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

// The offset column is left out, as a direction has no position. Scale still applies, so a unit
// vector may not stay one.
Vec3 Matrix4::transformDirection(Vec3 d) const {
  return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z,
          at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
          at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
}

Vec3 Matrix4::projectPoint(Vec3 p, float* wOut) const {
  const Vec3 v = transformPoint(p);
  const float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  if (wOut) *wOut = w;
  // With w = 0 there is nothing to divide by, so the undivided point is returned; wOut lets the
  // caller tell.
  return w != 0 ? v / w : v;
}

namespace {

// The adjugate's entries and the determinant of a column-major 4×4 matrix.
float cofactors(const std::array<float, 16>& a, std::array<float, 16>& inv) {
  // Each entry is a signed 3×3 determinant stored at its transposed place, so dividing by the full
  // determinant gives the inverse. The output must be a different array from the input, which is
  // read throughout.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Reuses four finished entries: the first column of the matrix times the first row of the
  // adjugate is the determinant.
  return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

Matrix4 Matrix4::inverse() const {
  Matrix4 r;
  const float det = cofactors(m, r.m);
  // A singular matrix, or one whose determinant overflows or is NaN, yields the identity. Callers
  // that must tell this from a real result ask invertible(), which makes the same test.
  if (det == 0 || !std::isfinite(det)) return identity();
  // For scale (2, 4, 1) the determinant is 8 and the first entry 4, so it becomes 4 / 8 = 0.5.
  for (float& v : r.m) v /= det;
  return r;
}

bool Matrix4::invertible() const {
  std::array<float, 16> scratch;
  const float det = cofactors(m, scratch);
  return det != 0 && std::isfinite(det);
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
      r.at(row, c) = s;
    }
  return r;
}

namespace {

// The unit quaternion of an orthonormal rotation matrix (columns c0, c1, c2).
Quaternion fromRotationColumns(Vec3 c0, Vec3 c1, Vec3 c2) {
  // The trace equals 4w² - 1. When it is not positive, the branches below start from the largest
  // diagonal entry, which keeps the divisor s well away from zero.
  const float trace = c0.x + c1.y + c2.z;
  Quaternion q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {0.25f * s, (c1.z - c2.y) / s, (c2.x - c0.z) / s, (c0.y - c1.x) / s};
  } else if (c0.x > c1.y && c0.x > c2.z) {
    // A half turn about X has the diagonal (1, -1, -1): s = sqrt(4) * 2 = 4, so x = 1 and the rest
    // is 0.
    const float s = std::sqrt(1.0f + c0.x - c1.y - c2.z) * 2;
    q = {(c1.z - c2.y) / s, 0.25f * s, (c1.x + c0.y) / s, (c2.x + c0.z) / s};
  } else if (c1.y > c2.z) {
    const float s = std::sqrt(1.0f + c1.y - c0.x - c2.z) * 2;
    q = {(c2.x - c0.z) / s, (c1.x + c0.y) / s, 0.25f * s, (c2.y + c1.z) / s};
  } else {
    const float s = std::sqrt(1.0f + c2.z - c0.x - c1.y) * 2;
    q = {(c0.y - c1.x) / s, (c2.x + c0.z) / s, (c2.y + c1.z) / s, 0.25f * s};
  }
  return q.normalized();
}

}  // namespace

bool decompose(const Matrix4& matrix, Vec3& translation, Quaternion& rotation, Vec3& scale) {
  translation = {matrix.at(0, 3), matrix.at(1, 3), matrix.at(2, 3)};
  Vec3 c0{matrix.at(0, 0), matrix.at(1, 0), matrix.at(2, 0)};
  Vec3 c1{matrix.at(0, 1), matrix.at(1, 1), matrix.at(2, 1)};
  Vec3 c2{matrix.at(0, 2), matrix.at(1, 2), matrix.at(2, 2)};
  scale = {length(c0), length(c1), length(c2)};
  // Written as a negated test so that NaN lengths fail too. On failure the translation and the
  // measured scale are still set, and the rotation is the identity.
  if (!(scale.x > 0 && scale.y > 0 && scale.z > 0)) {
    rotation = Quaternion::identity();
    return false;
  }
  if (dot(cross(c0, c1), c2) < 0) {  // mirrored: carry the mirror in the X scale
    // The scale and its column change sign together, so their product stays the same. A scale of
    // (1, -2, 1) therefore comes back as (-1, 2, 1) with a half turn about Z.
    scale.x = -scale.x;
    c0 = -c0;
  }
  // Gram-Schmidt drops any shear and keeps the rotation orthonormal.
  c0 = normalized(c0);
  // Takes away the part of c1 that lies along c0: (1, 2, 0) beside (1, 0, 0) becomes (0, 2, 0),
  // then (0, 1, 0). The scale was measured earlier and keeps the sheared length.
  c1 = normalized(c1 - c0 * dot(c0, c1));
  // The third axis comes from the first two, which is right-handed because any mirror was already
  // moved into the scale.
  c2 = cross(c0, c1);
  rotation = fromRotationColumns(c0, c1, c2);
  return true;
}

}  // namespace engine
