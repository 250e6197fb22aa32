/*
 * Keeps a picture as rows of r, g, b bytes and draws hard-edged shapes into it. Shapes end in
 * set(), which drops pixels outside the picture, so callers may pass shapes that hang over the
 * edge. Polygons and rings test pixel centres, at x + 0.5 and y + 0.5, to decide what they cover.
 * The encoders hand the same bytes to stb and collect its output in memory.
 */
#include "tools/canvas.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fairtools {

namespace {

// The encoder may deliver its output in several pieces, so each call appends to the vector passed
// as context.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

Canvas::Canvas(int width, int height, Rgb background) : width_(width), height_(height) {
  // Checked before any memory is taken; it also bounds the buffer at 8192 × 8192 × 3 bytes.
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
    throw std::invalid_argument("canvas size out of range");
  pixels_.resize(static_cast<std::size_t>(width) * height * 3);
  fill(background);
}

// Coordinates must lie inside the picture. The bounds check covers the buffer as a whole, so x
// equal to the width names the first pixel of the next row.
Rgb Canvas::at(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
  return {pixels_.at(i), pixels_.at(i + 1), pixels_.at(i + 2)};
}

void Canvas::set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
  pixels_[i] = c.r;
  pixels_[i + 1] = c.g;
  pixels_[i + 2] = c.b;
}

void Canvas::blend(int x, int y, Rgb c, int coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
  if (coverage >= 255) return set(x, y, c);
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
  auto mix = [coverage](std::uint8_t under, std::uint8_t over) {
    // Adding 127 rounds to the nearest value: 10 over 0 at coverage 150 is 1500 / 255 = 5.88 and
    // gives 6, where plain division would give 5.
    return static_cast<std::uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
  };
  pixels_[i] = mix(pixels_[i], c.r);
  pixels_[i + 1] = mix(pixels_[i + 1], c.g);
  pixels_[i + 2] = mix(pixels_[i + 2], c.b);
}

void Canvas::fill(Rgb c) {
  fill_rect(0, 0, width_, height_, c);
}

void Canvas::fill_rect(int x, int y, int w, int h, Rgb c) {
  // The rectangle is cut to the picture first: x = -5 with w = 20 fills columns 0 … 14. A zero or
  // negative size leaves the loops empty.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) set(xx, yy, c);
}

// The border grows inwards from the given rectangle.
void Canvas::frame_rect(int x, int y, int w, int h, int t, Rgb c) {
  fill_rect(x, y, w, t, c);
  fill_rect(x, y + h - t, w, t, c);
  fill_rect(x, y, t, h, c);
  fill_rect(x + w - t, y, t, h, c);
}

// Fills by the even-odd rule: for each row it collects where the edges cross the row's centre,
// sorts these and fills between pairs. The polygon closes itself, and areas it covers twice stay
// empty.
void Canvas::fill_polygon(std::span<const Point> points, Rgb c) {
  if (points.size() < 3) return;
  double top = points[0].y, bottom = points[0].y;
  for (const Point& p : points) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  const int y0 = std::max(0, static_cast<int>(std::floor(top)));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(bottom)));
  std::vector<double> crossings;
  for (int y = y0; y <= y1; ++y) {
    const double sy = y + 0.5;  // sample at the pixel centre
    crossings.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % points.size()];
      // One end of the edge counts and the other does not, so a vertex shared by two edges that
      // continue through the row gives one crossing. Horizontal edges never pass, which keeps the
      // division below from being by zero.
      if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
        crossings.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Takes the pixels whose centres lie between the crossings: 2.3 and 5.7 give columns 2 … 5.
      const int xa = std::max(0, static_cast<int>(std::ceil(crossings[i] - 0.5)));
      const int xb = std::min(width_ - 1, static_cast<int>(std::floor(crossings[i + 1] - 0.5)));
      for (int x = xa; x <= xb; ++x) set(x, y, c);
    }
  }
}

void Canvas::line(Point a, Point b, double thickness, Rgb c) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  // A line without length has no direction to divide by, so it becomes a dot as wide as the line.
  if (len == 0) return fill_circle(a.x, a.y, thickness / 2, c);
  // Half the thickness at right angles to the line. From (0, 5) to (10, 5) with thickness 2 the
  // quad spans y 4 to 6, and the ends are cut square.
  const double nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
  const Point quad[] = {
      {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
  fill_polygon(quad, c);
}

void Canvas::fill_circle(double cx, double cy, double r, Rgb c) {
  // A negative inner radius means no hole. With 0 the strict comparison in ring() would skip a
  // pixel centred exactly on the circle's centre.
  ring(cx, cy, r, -1, c);
}

void Canvas::ring(double cx, double cy, double r_outer, double r_inner, Rgb c) {
  const int y0 = std::max(0, static_cast<int>(cy - r_outer));
  const int y1 = std::min(height_ - 1, static_cast<int>(cy + r_outer) + 1);
  const int x0 = std::max(0, static_cast<int>(cx - r_outer));
  const int x1 = std::min(width_ - 1, static_cast<int>(cx + r_outer) + 1);
  const double outer2 = r_outer * r_outer;
  const double inner2 = r_inner < 0 ? -1 : r_inner * r_inner;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double d2 = (x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy);
      if (d2 <= outer2 && d2 > inner2) set(x, y, c);
    }
}

void Canvas::gradient(Rgb top, Rgb bottom) {
  for (int y = 0; y < height_; ++y) {
    // Runs from 0 in the first row to 255 in the last; row 240 of 480 gets 127. A single row takes
    // the top colour.
    const int t = height_ > 1 ? y * 255 / (height_ - 1) : 0;
    auto mix = [t](int a, int b) {
      return static_cast<std::uint8_t>((a * (255 - t) + b * t) / 255);
    };
    fill_rect(0, y, width_, 1, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)});
  }
}

void Canvas::paste(const Canvas& other, int x, int y) {
  for (int yy = 0; yy < other.height(); ++yy)
    for (int xx = 0; xx < other.width(); ++xx) set(x + xx, y + yy, other.at(xx, yy));
}

std::vector<std::uint8_t> Canvas::encode_png() const {
  std::vector<std::uint8_t> out;
  if (!stbi_write_png_to_func(append_bytes, &out, width_, height_, 3, pixels_.data(), width_ * 3))
    throw std::runtime_error("PNG encoding failed");
  return out;
}

std::vector<std::uint8_t> Canvas::encode_jpeg(int quality) const {
  std::vector<std::uint8_t> out;
  if (!stbi_write_jpg_to_func(append_bytes, &out, width_, height_, 3, pixels_.data(), quality))
    throw std::runtime_error("JPEG encoding failed");
  return out;
}

}  // namespace fairtools
