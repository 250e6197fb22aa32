#pragma once
// An animator: integer parameters by name, and clips chosen by the value of one of them.
//
// The author of a model declares it on a node (glTF extras "animator": {"parameter": "Value",
// "clips": {"1": "Wave", "2": "Spin"}}): the parameter `parameterName()` selects a clip by its
// value. Setting the parameter to a value that has a clip starts that clip from its beginning
// (the one playing stops where it is); 0 or a value without a clip stops playback and leaves the
// pose where it is. Setting the same value again restarts its clip only once it has finished
// (a second tap replays, a tap while it plays does not stutter). A clip plays once through, no
// loop, advanced by the engine's delta time in the frame update, and then holds its last pose.
//
// Channels name their objects from the model's root object, which is `rootLevels` parents up
// from the animator's object (0: the animator's own object); a channel whose object is gone is
// skipped.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/core/component.h"

namespace engine {

class GameObject;

class Animator : public Component {
 public:
  // Declares an integer parameter (starting at 0).
  void addParameter(const std::string& name);
  bool hasParameter(const std::string& name) const;
  // Sets a declared parameter; an undeclared name is a warning "Animator has no parameter
  // <quoted name>" and changes nothing.
  void setInteger(const std::string& name, int value);
  // The parameter's value; 0 for an undeclared name.
  int getInteger(const std::string& name) const;

  // The parameter that selects clips, and the clip of each value.
  void setSelector(std::string parameter, std::map<int, std::shared_ptr<AnimationClip>> clips);
  const std::string& parameterName() const { return selector_; }
  const std::map<int, std::shared_ptr<AnimationClip>>& clips() const { return clips_; }

  // Levels from the animator's object up to the model's root object.
  int rootLevels = 0;

  // The clip playing (nullptr when none) and its time in seconds.
  const AnimationClip* playing() const { return playing_.get(); }
  float playTime() const { return time_; }
  // Advances the playing clip by `seconds` and applies its pose (the frame update does this with
  // the engine's delta time).
  void advance(float seconds);

  std::shared_ptr<Component> clone() const override;

 protected:
  void update() override;

 private:
  void select(int value, bool sameValue);
  void applyPose();
  GameObject* target(const std::vector<std::size_t>& path) const;

  std::map<std::string, int> parameters_;
  std::string selector_;
  std::map<int, std::shared_ptr<AnimationClip>> clips_;
  std::shared_ptr<AnimationClip> playing_;
  float time_ = 0;
  bool finished_ = false;
};

}  // namespace engine
