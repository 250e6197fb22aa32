/*
 * Paints synthetic camera frames of a printed card held in front of a room. The constructor
 * prepares the blurred room and a table of edge darkening. Each call to paint crops the room by
 * the shake, lays the picture over it through a plane projection averaged over several poses, then
 * applies light, darkening and noise. paint changes no member, so equal arguments give equal
 * frames whatever was painted before. card_corners uses the same projection, so its points fit the
 * card as painted at the end pose.
 */
#include "tools/camera_shot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/rng.h"

namespace fairtools {

namespace {

// Poses and the field of view are in degrees, while the standard trigonometric functions take
// radians.
constexpr double kDegree = std::numbers::pi / 180;
// Sub-frame poses of the exposure: a blur sample every this many pixels of motion, up to a cap.
constexpr double kBlurStep = 1.5;
constexpr int kMaxBlurSamples = 10;
// The shutter is open for this share of the frame interval, at its end.
constexpr double kShutter = 0.6;
constexpr int kNoise = 5;  // sensor noise, at most this many levels either way

using Matrix = std::array<double, 9>;  // rows

// Points are column vectors, so in multiply(a, b) the matrix b acts first. The sums need the
// zeroed start of m.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
  return m;
}

// Adjugate divided by determinant. The division is more than scaling: it keeps the sign of the
// third row's result, which accumulate reads as in front of or behind the camera. The matrix must
// be invertible, which fails when the card's plane passes through the camera's centre.
Matrix inverse(const Matrix& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  const Matrix adj = {e * i - f * h, c * h - b * i, b * f - c * e, f * g - d * i, a * i - c * g,
                      c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
  Matrix out{};
  for (int k = 0; k < 9; ++k) out[k] = adj[k] / det;
  return out;
}

// In pixels: half the frame height over the tangent of half the vertical angle. At 90 degrees it
// would equal half the height.
double focal_length() {
  return CameraShot::kHeight / 2.0 / std::tan(CameraShot::kVerticalFieldOfView / 2 * kDegree);
}

// The homography from the held picture's level-0 pixels to frame pixels: the card is a plane
// one unit wide, turned by the pose and placed where its centre shows at (x, y) with its width.
Matrix picture_to_frame(const HeldPicture& held, const HeldPose& p) {
  const double f = focal_length();
  // An object one unit wide at depth z shows f / z pixels wide, so this depth gives the wanted
  // width. With f = 600 and a width of 200 the card lies 3 units away. The width must not be zero.
  const double z = f / p.width;
  // Undoes the projection for the centre: f * tx / z + kWidth / 2 gives p.x back.
  const double tx = (p.x - CameraShot::kWidth / 2.0) * z / f;
  const double ty = (p.y - CameraShot::kHeight / 2.0) * z / f;
  const double cy = std::cos(p.yaw * kDegree), sy = std::sin(p.yaw * kDegree);
  const double cp = std::cos(p.pitch * kDegree), sp = std::sin(p.pitch * kDegree);
  const double cr = std::cos(p.roll * kDegree), sr = std::sin(p.roll * kDegree);
  const Matrix yaw = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  const Matrix pitch = {1, 0, 0, 0, cp, -sp, 0, sp, cp};
  const Matrix roll = {cr, -sr, 0, sr, cr, 0, 0, 0, 1};
  // Yaw acts first, then pitch, then roll in the image plane. Another order gives another pose for
  // the same angles.
  const Matrix r = multiply(roll, multiply(pitch, yaw));
  // One unit is the card's width, not the picture's. Height uses the same factor, which keeps the
  // proportions.
  const double s = 1.0 / held.card_width;
  // The centre of the card within the picture. Its turned position is subtracted below so that
  // this point, and not the picture's corner, lands at (tx, ty, z). The third column of r drops
  // out because the card is flat.
  const double cu = held.card_x + held.card_width / 2, cv = held.card_y + held.card_height / 2;
  // Columns: the picture's x and y axes scaled to units, and where its pixel (0, 0) lies.
  const Matrix placement = {r[0] * s, r[1] * s, tx - s * (cu * r[0] + cv * r[1]),
                            r[3] * s, r[4] * s, ty - s * (cu * r[3] + cv * r[4]),
                            r[6] * s, r[7] * s, z - s * (cu * r[6] + cv * r[7])};
  const Matrix camera = {f, 0, CameraShot::kWidth / 2.0, 0, f, CameraShot::kHeight / 2.0, 0, 0, 1};
  return multiply(camera, placement);
}

// Divides by w, the depth of the point, so callers have to pass points with w above zero.
// Area::add tests this before it calls.
Point apply(const Matrix& h, double x, double y) {
  const double w = h[6] * x + h[7] * y + h[8];
  return {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
}

// Premultiplied RGBA of a level at (u, v) in its pixels, bilinear; transparent outside.
void sample(const RgbaLevel& level, double u, double v, float out[4]) {
  // Pixel centres lie at half coordinates, so u = 0.5 falls exactly on pixel 0.
  const double fu = u - 0.5, fv = v - 0.5;
  // floor and not a plain cast, which would round -0.3 to 0 instead of -1 and break the weights at
  // the left and top edges.
  const int x0 = static_cast<int>(std::floor(fu)), y0 = static_cast<int>(std::floor(fv));
  const float ax = static_cast<float>(fu - x0), ay = static_cast<float>(fv - y0);
  out[0] = out[1] = out[2] = out[3] = 0;
  // Index -1 is still allowed because its right or lower neighbour may be inside. At u = 0.2, x0
  // is -1 and ax is 0.7, so column 0 counts 70 percent and the edge fades out smoothly.
  if (x0 < -1 || y0 < -1 || x0 >= level.width || y0 >= level.height) return;
  const float weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
  const int xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
  for (int k = 0; k < 4; ++k) {
    if (xs[k] < 0 || ys[k] < 0 || xs[k] >= level.width || ys[k] >= level.height) continue;
    const std::uint8_t* px =
        &level.pixels[(static_cast<std::size_t>(ys[k]) * level.width + xs[k]) * 4];
    for (int c = 0; c < 4; ++c) out[c] += weights[k] * (px[c] * (1.0f / 255));
  }
}

// The frame area a pose's picture covers: [x0, x1) × [y0, y1), clipped to the frame.
struct Area {
  // Starts inside out, so the first corner sets all bounds through min and max, and an area
  // without any pose counts as empty.
  int x0 = CameraShot::kWidth, y0 = CameraShot::kHeight, x1 = 0, y1 = 0;
  // Widens the area to the whole picture at one more pose, beyond the card if the picture is
  // larger. Clipping at the end of each call does not disturb later calls.
  void add(const HeldPicture& held, const Matrix& h) {
    const RgbaLevel& full = held.levels.front();
    const double corners[4][2] = {{0, 0},
                                  {double(full.width), 0},
                                  {double(full.width), double(full.height)},
                                  {0, double(full.height)}};
    for (const auto& c : corners) {
      const double w = h[6] * c[0] + h[7] * c[1] + h[8];
      if (w <= 1e-6) {  // behind the camera: the whole frame may be covered
        x0 = y0 = 0;
        x1 = CameraShot::kWidth;
        y1 = CameraShot::kHeight;
        return;
      }
      const Point p = apply(h, c[0], c[1]);
      x0 = std::min(x0, static_cast<int>(std::floor(std::max(p.x, -1.0))));
      y0 = std::min(y0, static_cast<int>(std::floor(std::max(p.y, -1.0))));
      // x1 is exclusive and has one pixel to spare: a corner at 100.2 gives 101, then 102, so
      // column 101 is the last one visited.
      x1 = std::max(x1, static_cast<int>(std::ceil(std::min(p.x, CameraShot::kWidth + 1.0))) + 1);
      y1 = std::max(y1, static_cast<int>(std::ceil(std::min(p.y, CameraShot::kHeight + 1.0))) + 1);
    }
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, CameraShot::kWidth);
    y1 = std::min(y1, CameraShot::kHeight);
  }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Adds the picture at one sub-frame pose into the area's premultiplied RGBA sums.
void accumulate(const HeldPicture& held, const Matrix& to_frame, const HeldPose& pose,
                const Area& area, std::vector<float>& sums) {
  // The level whose pixels are closest to frame pixels, never coarser.
  const double scale = pose.width / held.card_width;
  int level = 0;
  while (level + 1 < static_cast<int>(held.levels.size()) && scale * (2 << level) <= 1.0) ++level;
  const RgbaLevel& pixels = held.levels[level];
  const double shrink = 1.0 / (1 << level);
  // Goes from each frame pixel back to the picture, so every pixel is looked up once and no holes
  // appear where the picture is enlarged.
  const Matrix h = inverse(to_frame);
  const int width = area.x1 - area.x0;
  float rgba[4];
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) {
      const double fx = x + 0.5, fy = y + 0.5;
      const double w = h[6] * fx + h[7] * fy + h[8];
      // The line of sight through this pixel meets the card's plane only behind the camera.
      if (w <= 0) continue;
      const double u = (h[0] * fx + h[1] * fy + h[2]) / w * shrink;
      const double v = (h[3] * fx + h[4] * fy + h[5]) / w * shrink;
      sample(pixels, u, v, rgba);
      if (rgba[3] == 0) continue;
      float* sum = &sums[(static_cast<std::size_t>(y - area.y0) * width + (x - area.x0)) * 4];
      // Adds without dividing. paint divides by the number of poses later, so a pose that misses
      // this pixel counts as transparent.
      for (int c = 0; c < 4; ++c) sum[c] += rgba[c];
    }
}

// Separable box blur of the picture, `passes` times with the given radius (a soft focus).
void box_blur(Canvas& canvas, int radius, int passes) {
  const int w = canvas.width(), h = canvas.height();
  std::vector<std::uint8_t> px = canvas.pixels();
  std::vector<std::uint8_t> tmp(px.size());
  // Input and output must be different buffers, because the running sum still reads in[i - radius]
  // after that position has been written in out.
  auto pass = [&](const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, bool rows) {
    const int n = rows ? w : h, lines = rows ? h : w;
    for (int line = 0; line < lines; ++line)
      for (int c = 0; c < 3; ++c) {
        // Positions past an end repeat the edge pixel, so the window keeps its full count there
        // and the borders do not darken.
        auto at = [&](int i) -> std::size_t {
          i = std::clamp(i, 0, n - 1);
          return rows ? (static_cast<std::size_t>(line) * w + i) * 3 + c
                      : (static_cast<std::size_t>(i) * w + line) * 3 + c;
        };
        // The first window is added up in full, then slides by one addition and one subtraction,
        // so the cost per pixel does not grow with the radius. With radius 3 it starts with pixel
        // 0 four times and pixels 1 to 3 once.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += in[at(i)];
        for (int i = 0; i < n; ++i) {
          out[at(i)] = static_cast<std::uint8_t>(sum / (2 * radius + 1));
          sum += in[at(i + radius + 1)] - in[at(i - radius)];
        }
      }
  };
  // Rows go into tmp and columns back into px, so the result is in px after every round.
  for (int p = 0; p < passes; ++p) {
    pass(px, tmp, true);
    pass(tmp, px, false);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
      canvas.set(x, y, {px[i], px[i + 1], px[i + 2]});
    }
}

Canvas paint_room(std::uint64_t seed) {
  // The room is larger than the frame by the greatest shake on each side, so a shifted crop stays
  // inside it. The fixed coordinates below include this margin.
  constexpr int m = CameraShot::kMaxShake;
  Canvas room(CameraShot::kWidth + 2 * m, CameraShot::kHeight + 2 * m, {0, 0, 0});
  room.gradient({218, 210, 194}, {176, 166, 150});
  // One generator feeds all random shapes in turn, so adding or removing a draw changes what later
  // shapes get from the same seed.
  Rng rng(seed);
  // A window with daylight, its frame and cross bars.
  room.fill_rect(40, 36, 190, 250, {238, 242, 248});
  room.fill_rect(40, 220, 190, 66, {200, 220, 236});
  room.frame_rect(34, 30, 202, 262, 10, {150, 138, 120});
  room.fill_rect(131, 30, 8, 262, {150, 138, 120});
  room.fill_rect(34, 156, 202, 8, {150, 138, 120});
  // A shelf with boxes and jars.
  for (int board : {190, 320}) {
    room.fill_rect(440, board, 248, 12, {116, 84, 58});
    for (int x = 450; x < 670;) {
      // The height is drawn for round jars too, which ignore it and take their size from w. Both
      // shapes stand on the board.
      const int w = rng.range(22, 46), h = rng.range(30, 78);
      const Rgb c{static_cast<std::uint8_t>(rng.range(60, 220)),
                  static_cast<std::uint8_t>(rng.range(60, 200)),
                  static_cast<std::uint8_t>(rng.range(50, 190))};
      if (rng.range(0, 2) == 0)
        room.fill_circle(x + w / 2.0, board - w / 2.0, w / 2.0, c);
      else
        room.fill_rect(x, board - h, w, h, c);
      x += w + rng.range(4, 14);
    }
  }
  // The table in front, a mug and a plant on it.
  room.fill_rect(0, 420, room.width(), room.height() - 420, {128, 92, 64});
  room.fill_rect(0, 420, room.width(), 8, {156, 118, 86});
  room.fill_rect(520, 372, 46, 52, {200, 60, 50});
  room.ring(572, 394, 16, 9, {200, 60, 50});
  room.fill_rect(80, 380, 54, 44, {170, 110, 70});
  for (int k = 0; k < 9; ++k)
    room.fill_circle(107 + rng.range(-30, 30), 360 + rng.range(-40, 10), rng.range(12, 22),
                     {static_cast<std::uint8_t>(rng.range(40, 80)),
                      static_cast<std::uint8_t>(rng.range(110, 160)),
                      static_cast<std::uint8_t>(rng.range(40, 70))});
  box_blur(room, 3, 2);  // out of focus behind the card
  return room;
}

}  // namespace

// Angles are mixed as plain numbers with no wrap at 360: halfway from 350 to 10 is 180.
HeldPose mix(const HeldPose& a, const HeldPose& b, double t) {
  auto m = [t](double x, double y) { return x + (y - x) * t; };
  return {m(a.x, b.x),     m(a.y, b.y),         m(a.width, b.width),
          m(a.yaw, b.yaw), m(a.pitch, b.pitch), m(a.roll, b.roll)};
}

CameraShot::CameraShot(std::uint64_t seed) : room_(paint_room(seed)) {
  vignette_.resize(static_cast<std::size_t>(kWidth) * kHeight);
  // r2 is the squared half diagonal, so d2 runs from about 0 in the centre to nearly 1 in the
  // corners, and brightness falls from 1 to about 0.7.
  const double cx = kWidth / 2.0, cy = kHeight / 2.0, r2 = cx * cx + cy * cy;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double d2 = ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy)) / r2;
      vignette_[static_cast<std::size_t>(y) * kWidth + x] = static_cast<float>(1 - 0.3 * d2);
    }
}

// Corners run round the card from its own top left: top right, bottom right, bottom left. They are
// not clipped and may lie outside the frame.
std::array<Point, 4> CameraShot::card_corners(const HeldPicture& held, const HeldPose& pose) {
  const Matrix h = picture_to_frame(held, pose);
  const double x0 = held.card_x, y0 = held.card_y;
  const double x1 = x0 + held.card_width, y1 = y0 + held.card_height;
  return {apply(h, x0, y0), apply(h, x1, y0), apply(h, x1, y1), apply(h, x0, y1)};
}

// The pose moves from `from` to `to` during the frame interval. Without a held picture only the
// room is painted.
Canvas CameraShot::paint(const HeldPicture* held, const HeldPose& from, const HeldPose& to,
                         Point shake, const Light& light, std::uint64_t noise_seed) const {
  // The room behind, as floats 0 … 1.
  std::vector<float> frame(static_cast<std::size_t>(kWidth) * kHeight * 3);
  // The clamp keeps the offset between 0 and 2 * kMaxShake, exactly the spare width of the room. A
  // larger shake would read past its rows.
  const int ox =
      kMaxShake + std::clamp(static_cast<int>(std::lround(shake.x)), -kMaxShake, kMaxShake);
  const int oy =
      kMaxShake + std::clamp(static_cast<int>(std::lround(shake.y)), -kMaxShake, kMaxShake);
  const auto& room = room_.pixels();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 3; ++x)
      frame[static_cast<std::size_t>(y) * kWidth * 3 + x] =
          room[(static_cast<std::size_t>(y + oy) * room_.width() + ox) * 3 + x] / 255.0f;

  // The held picture over the exposure: sub-frame poses spaced by its motion.
  if (held) {
    // The shutter opens 0.4 of the way along and closes at `to`.
    const HeldPose open = mix(from, to, 1 - kShutter);
    double motion = 0;
    // Corners are compared, not centres, because a turn moves them even when the card stays in
    // place.
    const auto a = card_corners(*held, open), b = card_corners(*held, to);
    for (int k = 0; k < 4; ++k)
      motion = std::max(motion, std::hypot(a[k].x - b[k].x, a[k].y - b[k].y));
    // A still card gets one pose, 6 pixels of motion get 4, and 40 pixels would ask for 27 but get
    // 10, spaced wider.
    const int samples =
        std::clamp(static_cast<int>(std::ceil(motion / kBlurStep)), 1, kMaxBlurSamples);
    std::vector<HeldPose> poses;
    std::vector<Matrix> to_frame;
    Area area;
    for (int s = 0; s < samples; ++s) {
      // A single pose is taken at `to`, since the step formula would divide by zero.
      poses.push_back(samples == 1 ? to : mix(open, to, static_cast<double>(s) / (samples - 1)));
      to_frame.push_back(picture_to_frame(*held, poses.back()));
      area.add(*held, to_frame.back());
    }
    if (!area.empty()) {
      const int width = area.x1 - area.x0;
      // Holds only the covered area, so indices into it are relative to area.x0 and area.y0.
      std::vector<float> sums(static_cast<std::size_t>(width) * (area.y1 - area.y0) * 4);
      for (int s = 0; s < samples; ++s) accumulate(*held, to_frame[s], poses[s], area, sums);
      const float share = 1.0f / samples;
      for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x) {
          const float* sum =
              &sums[(static_cast<std::size_t>(y - area.y0) * width + (x - area.x0)) * 4];
          float* px = &frame[(static_cast<std::size_t>(y) * kWidth + x) * 3];
          // The limit catches rounding: ten shares of 0.1 can add up to slightly more than 1 and
          // would make the room's part negative.
          const float cover = std::min(1.0f, sum[3] * share);
          // The sums already carry their alpha, so they are not multiplied by cover again. An
          // opaque card present in 3 of 4 poses gives cover 0.75 and leaves a quarter of the room.
          for (int c = 0; c < 3; ++c) px[c] = px[c] * (1 - cover) + sum[c] * share;
        }
    }
  }

  // Light, vignetting and noise, into bytes.
  Canvas out(kWidth, kHeight, {0, 0, 0});
  std::vector<std::uint8_t>& bytes = out.mutable_pixels();
  // The factor 255 is folded in here, so one product takes the 0 to 1 values to byte range.
  const float tint[3] = {static_cast<float>(light.gain * light.red * 255),
                         static_cast<float>(light.gain * light.green * 255),
                         static_cast<float>(light.gain * light.blue * 255)};
  // The shifts below would keep a zero state at zero for good. Adding 1 makes seed 0 start from 1.
  std::uint64_t state = noise_seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < vignette_.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (int c = 0; c < 3; ++c) {
      // The state advances once per pixel, and each channel takes its own 16 bits of it.
      const int bits = static_cast<int>(state >> (c * 16)) & 0xFFFF;
      // Two bytes add up to 0 to 510, centred to -255 to 255 and scaled to -5 to 5. Integer
      // division cuts toward zero: a sum of 300 gives 45 * 5 / 255, which is 0.
      const int noise = ((bits & 0xFF) + (bits >> 8) - 255) * kNoise / 255;  // triangular
      const float v = frame[i * 3 + c] * tint[c] * vignette_[i] + static_cast<float>(noise);
      // Adding 0.5 rounds to the nearest level, and the clamp lets strong light saturate at 255
      // instead of leaving the byte range.
      bytes[i * 3 + c] = static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    }
  }
  return out;
}

}  // namespace fairtools
