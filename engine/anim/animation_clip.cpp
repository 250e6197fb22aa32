/*
 * Samples keyframed channels: keyAt() turns a time into a key index and a fraction, and the sample
 * methods blend that key's value with the next one, or hold it for step interpolation. A channel
 * without values gives a default value.
 */
#include "engine/anim/animation_clip.h"

#include <algorithm>

#include "engine/math/vec_math.h"

namespace engine {

namespace {

// The key before `time` and how far toward the next one it is (0 … 1); clamped at both ends.
std::pair<std::size_t, float> keyAt(const std::vector<float>& times, float time) {
  if (times.empty() || time <= times.front()) return {0, 0.0f};
  if (time >= times.back()) return {times.size() - 1, 0.0f};
  // The first key after `time`. The checks above rule out both ends, so i and i + 1 are valid:
  // with keys at 0, 1 and 3, time 2 gives i = 1 and fraction 0.5.
  const auto next = std::upper_bound(times.begin(), times.end(), time);
  const auto i = static_cast<std::size_t>(next - times.begin()) - 1;
  const float span = times[i + 1] - times[i];
  return {i, span > 0 ? (time - times[i]) / span : 0.0f};
}

}  // namespace

Vec3 AnimationChannel::sampleVector(float time) const {
  if (vectors.empty()) return {};
  auto [i, f] = keyAt(times, time);
  // Keeps the index valid when a channel has fewer values than times.
  i = std::min(i, vectors.size() - 1);
  if (interpolation == Interpolation::Step || f == 0 || i + 1 >= vectors.size()) return vectors[i];
  return lerp(vectors[i], vectors[i + 1], f);
}

Quaternion AnimationChannel::sampleRotation(float time) const {
  if (rotations.empty()) return {};
  auto [i, f] = keyAt(times, time);
  i = std::min(i, rotations.size() - 1);
  if (interpolation == Interpolation::Step || f == 0 || i + 1 >= rotations.size())
    return rotations[i];
  return slerp(rotations[i], rotations[i + 1], f);
}

float AnimationClip::duration() const {
  float d = 0;
  for (const auto& c : channels)
    if (!c.times.empty()) d = std::max(d, c.times.back());
  return d;
}

void AnimationClip::release() {
  // Swapping with an empty vector also frees the memory, which clear() need not do.
  std::vector<AnimationChannel>().swap(channels);
  released_ = true;
}

}  // namespace engine
