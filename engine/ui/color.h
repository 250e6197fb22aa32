/*
 * Holds a colour as four floats, opaque black by default, with named constants for common colours.
 */
#pragma once
// A colour with red, green, blue and alpha from 0 to 1.

namespace engine {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  static const Color white;   // (1, 1, 1, 1)
  static const Color black;   // (0, 0, 0, 1)
  static const Color gray;    // (0.5, 0.5, 0.5, 1)
  static const Color grey;    // same as gray
  static const Color clear;   // (0, 0, 0, 0)
  static const Color red;     // (1, 0, 0, 1)
  static const Color green;   // (0, 1, 0, 1)
  static const Color blue;    // (0, 0, 1, 1)
  static const Color yellow;  // (1, 0.92, 0.016, 1)

  // Compares the floats exactly, so a colour reached by arithmetic can differ from a constant by a
  // rounding step.
  friend bool operator==(const Color&, const Color&) = default;
};

// Defined after the struct because Color is incomplete inside its own body; inline lets every
// including source share one definition.
inline constexpr Color Color::white{1, 1, 1, 1};
inline constexpr Color Color::black{0, 0, 0, 1};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};
inline constexpr Color Color::red{1, 0, 0, 1};
inline constexpr Color Color::green{0, 1, 0, 1};
inline constexpr Color Color::blue{0, 0, 1, 1};
inline constexpr Color Color::yellow{1, 0.92f, 0.016f, 1};

}  // namespace engine
