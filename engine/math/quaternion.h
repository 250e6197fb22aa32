#pragma once
// Rotations as unit quaternions, and their Euler angle form in degrees.
//
// Coordinates are right-handed (x right, y up, z toward the viewer, the OpenGL convention). A
// positive angle about an axis turns counter-clockwise when seen from the axis' positive end.
// Euler angles (x, y, z) in degrees mean: turn about Z by z, then about X by x, then about Y by y,
// each about the fixed parent axes (so q = qY · qX · qZ). toEuler gives each angle in [0, 360);
// at X = ±90 (gimbal lock) the whole turn about Y and Z is given as Y, with Z = 0.
#include "engine/core/vec3.h"

namespace engine {

struct Quaternion {
  float w = 1, x = 0, y = 0, z = 0;

  static Quaternion identity() { return {}; }
  // A turn of `degrees` about `axis` (any non-zero length; a zero axis gives the identity).
  static Quaternion fromAxisAngle(Vec3 axis, float degrees);
  // The rotation of the Euler angles `degrees` (order above).
  static Quaternion fromEuler(Vec3 degrees);
  // Euler angles in degrees, each in [0, 360), that give this rotation back.
  Vec3 toEuler() const;

  Quaternion normalized() const;
  // The inverse of a unit quaternion.
  Quaternion conjugate() const { return {w, -x, -y, -z}; }
  // `v` turned by this rotation.
  Vec3 rotate(Vec3 v) const;

  friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

// a · b: first b, then a (applied to a vector, b turns it first).
Quaternion operator*(const Quaternion& a, const Quaternion& b);
inline Vec3 operator*(const Quaternion& q, Vec3 v) {
  return q.rotate(v);
}

// Spherical interpolation along the shorter arc, t in [0, 1].
Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
// The angle between two rotations, in degrees (0 … 180).
float angleBetween(const Quaternion& a, const Quaternion& b);

}  // namespace engine
