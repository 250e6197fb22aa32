#pragma once
// One frame of a phone camera's view of a room with a picture held up in front of it: the room
// (a wall, a window, a shelf, a table, out of focus), the held picture under perspective, blurred
// along its motion during the exposure, the light's brightness and colour, the lens's vignetting
// and the sensor's noise. A frame depends only on its arguments, so frames can be painted in any
// order and on several threads and a video of them stays bit-exact.
#include <array>
#include <cstdint>
#include <vector>

#include "tools/canvas.h"
#include "tools/held_picture.h"

namespace fairtools {

// Where the camera sees the held card: its centre in frame pixels, its width in pixels as it
// would show facing the camera at its distance, and its turn in degrees about the vertical axis
// (yaw), the horizontal axis (pitch) and the view axis (roll).
struct HeldPose {
  double x = 320, y = 240, width = 360;
  double yaw = 0, pitch = 0, roll = 0;
};

// The pose a share t (0 … 1) of the way from a to b.
HeldPose mix(const HeldPose& a, const HeldPose& b, double t);

// The scene's light: an overall gain and a colour cast (factors of red, green and blue).
struct Light {
  double gain = 1;
  double red = 1, green = 1, blue = 1;
};

class CameraShot {
 public:
  static constexpr int kWidth = 640, kHeight = 480;
  // The camera's vertical field of view, in degrees.
  static constexpr double kVerticalFieldOfView = 60;
  // How far the camera may shake off the room's centre, in pixels each way.
  static constexpr int kMaxShake = 24;

  // Paints the room from the seed.
  explicit CameraShot(std::uint64_t seed);

  // The frame: the room seen `shake` pixels off its centre (whole pixels, each within
  // ±kMaxShake), the held picture (none when null) moving from `from` to `to` during the
  // exposure, under `light`, with the sensor noise of `noise_seed`.
  Canvas paint(const HeldPicture* held, const HeldPose& from, const HeldPose& to, Point shake,
               const Light& light, std::uint64_t noise_seed) const;

  // The card's corners in the frame: top left, top right, bottom right, bottom left.
  static std::array<Point, 4> card_corners(const HeldPicture& held, const HeldPose& pose);

 private:
  Canvas room_;
  std::vector<float> vignette_;  // per frame pixel
};

}  // namespace fairtools
