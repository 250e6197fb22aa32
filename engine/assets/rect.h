#pragma once
// An axis-aligned rectangle in pixels: x, y of its first corner, then its width and height.

namespace engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace engine
