#include "engine/math/quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/math/vec_math.h"

namespace engine {

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

// An angle in degrees brought into [0, 360); values a hair below 360 read as 0, so a turn that
// comes back to the start reads 0 and not 359.9999.
float wrapDegrees(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0) a += 360.0f;
  if (a >= 360.0f - 1e-4f) a = 0;
  return a;
}

}  // namespace

Quaternion Quaternion::fromAxisAngle(Vec3 axis, float degrees) {
  const Vec3 n = engine::normalized(axis);
  if (n == Vec3{}) return {};
  const float half = degrees * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return {std::cos(half), n.x * s, n.y * s, n.z * s};
}

Quaternion Quaternion::fromEuler(Vec3 degrees) {
  return fromAxisAngle({0, 1, 0}, degrees.y) * fromAxisAngle({1, 0, 0}, degrees.x) *
         fromAxisAngle({0, 0, 1}, degrees.z);
}

Vec3 Quaternion::toEuler() const {
  // In double precision: near X = ±90 the angles come from small differences.
  const double l = std::sqrt(double(w) * w + double(x) * x + double(y) * y + double(z) * z);
  if (l == 0) return {};
  const double qw = w / l, qx = x / l, qy = y / l, qz = z / l;
  // The rotation matrix entries that R = Ry · Rx · Rz needs (R12 = −sin X).
  const double r02 = 2 * (qx * qz + qw * qy);
  const double r12 = 2 * (qy * qz - qw * qx);
  const double r22 = 1 - 2 * (qx * qx + qy * qy);
  const double r10 = 2 * (qx * qy + qw * qz);
  const double r11 = 1 - 2 * (qx * qx + qz * qz);
  const double r00 = 1 - 2 * (qy * qy + qz * qz);
  const double r20 = 2 * (qx * qz - qw * qy);
  const double cosX = std::hypot(r10, r11);
  const double ex = std::atan2(-r12, cosX);
  double ey, ez;
  if (cosX > 1e-6) {
    ey = std::atan2(r02, r22);
    ez = std::atan2(r10, r11);
  } else {
    ey = std::atan2(-r20, r00);
    ez = 0;
  }
  constexpr double toDeg = 180.0 / std::numbers::pi;
  return {wrapDegrees(static_cast<float>(ex * toDeg)), wrapDegrees(static_cast<float>(ey * toDeg)),
          wrapDegrees(static_cast<float>(ez * toDeg))};
}

Quaternion Quaternion::normalized() const {
  const float l = std::sqrt(w * w + x * x + y * y + z * z);
  if (l == 0) return {};
  return {w / l, x / l, y / l, z / l};
}

Vec3 Quaternion::rotate(Vec3 v) const {
  // v' = v + 2 u × (u × v + w v), u the vector part.
  const Vec3 u{x, y, z};
  const Vec3 t = cross(u, v) * 2.0f;
  return v + t * w + cross(u, t);
}

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quaternion slerp(const Quaternion& a, const Quaternion& from, float t) {
  Quaternion b = from;
  float cosTheta = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (cosTheta < 0) {  // the shorter arc
    b = {-b.w, -b.x, -b.y, -b.z};
    cosTheta = -cosTheta;
  }
  float wa, wb;
  if (cosTheta > 0.9995f) {  // nearly the same: a normalised straight line is exact enough
    wa = 1 - t;
    wb = t;
  } else {
    const float theta = std::acos(cosTheta);
    const float s = std::sin(theta);
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return Quaternion{wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y,
                    wa * a.z + wb * b.z}
      .normalized();
}

float angleBetween(const Quaternion& a, const Quaternion& b) {
  // The turn from a to b; atan2 stays exact for small angles, where acos of a dot product does not.
  const Quaternion d = a.normalized().conjugate() * b.normalized();
  const double v = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
  return static_cast<float>(2 * std::atan2(v, std::fabs(double(d.w))) * 180.0 / std::numbers::pi);
}

}  // namespace engine
