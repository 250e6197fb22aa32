#pragma once
// An animation clip: keyframed node channels (translation, rotation or scale of one object) as a
// glTF animation holds them, with linear or step interpolation. A channel names its object by a
// path of child indices from the model's root object (empty: the root itself), so a clip plays
// on every copy of a model.
//
// A clip made from an asset bundle is owned by the bundle: unloading the bundle with its loaded
// objects releases it (no channels; playing it changes nothing).
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/vec3.h"
#include "engine/math/quaternion.h"

namespace engine {

enum class ChannelPath { Translation, Rotation, Scale };
enum class Interpolation { Linear, Step };

struct AnimationChannel {
  std::vector<std::size_t> target;  // child indices from the model's root object
  ChannelPath path = ChannelPath::Translation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;  // seconds, increasing
  // One value per time: Vec3 for translation and scale, a unit quaternion for rotation.
  std::vector<Vec3> vectors;
  std::vector<Quaternion> rotations;

  // The value at `time` (clamped to the first and last key).
  Vec3 sampleVector(float time) const;
  Quaternion sampleRotation(float time) const;
};

class AnimationClip {
 public:
  AnimationClip() = default;
  explicit AnimationClip(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  std::vector<AnimationChannel> channels;
  // The time of the last key of any channel.
  float duration() const;

  void release();
  bool released() const { return released_; }

 private:
  std::string name_;
  bool released_ = false;
};

}  // namespace engine
