#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace fairtools {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Point {
  double x = 0, y = 0;
};

// An 8-bit RGB picture with the few drawing operations the demo pictures need. Drawing outside the
// picture is clipped. Shapes have hard edges on purpose: corners are what feature detectors find.
class Canvas {
 public:
  Canvas(int width, int height, Rgb background);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }  // rows of r, g, b bytes
  std::vector<std::uint8_t>& mutable_pixels() { return pixels_; }      // the same, to write

  Rgb at(int x, int y) const;
  void set(int x, int y, Rgb c);
  // Mixes c over the pixel; coverage 0 keeps the pixel, 255 replaces it.
  void blend(int x, int y, Rgb c, int coverage);

  void fill(Rgb c);
  void fill_rect(int x, int y, int w, int h, Rgb c);
  void frame_rect(int x, int y, int w, int h, int thickness, Rgb c);
  void fill_polygon(std::span<const Point> points, Rgb c);
  void line(Point a, Point b, double thickness, Rgb c);
  void fill_circle(double cx, double cy, double r, Rgb c);
  void ring(double cx, double cy, double r_outer, double r_inner, Rgb c);
  // Vertical blend from top colour to bottom colour.
  void gradient(Rgb top, Rgb bottom);
  // Copies another canvas with its top-left corner at (x, y).
  void paste(const Canvas& other, int x, int y);

  std::vector<std::uint8_t> encode_png() const;
  std::vector<std::uint8_t> encode_jpeg(int quality) const;

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace fairtools
