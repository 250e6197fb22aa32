/*
 * A plain value of three floats, zero by default.
 */
#pragma once

namespace engine {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  // Exact, without tolerance: 0 equals -0, NaN never equals itself.
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

}  // namespace engine
