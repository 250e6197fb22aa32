#pragma once
#include <cstdint>

namespace fairtools {

// Small deterministic random source (SplitMix64). The standard library's distributions are not
// fixed across implementations, so the ranges here are computed by hand: the same seed gives the
// same pictures on every machine.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Integer in [lo, hi], both included.
  int range(int lo, int hi) {
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return lo + static_cast<int>(next() % span);
  }

  // Real number in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

  double real(double lo, double hi) { return lo + (hi - lo) * unit(); }

 private:
  std::uint64_t state_;
};

// Stable 64-bit hash of a text (FNV-1a), used to derive seeds and ids from names.
inline std::uint64_t hash_text(const char* text) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (; *text; ++text) {
    h ^= static_cast<unsigned char>(*text);
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace fairtools
