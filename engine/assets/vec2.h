/*
 * Two floats, zero by default; equality compares both exactly, without tolerance.
 */
#pragma once

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

}  // namespace engine
