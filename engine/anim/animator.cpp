/*
 * Plays clips by writing sampled values into scene objects. setInteger() passes a change of the
 * selector parameter to select(), which starts or stops a clip; update() then moves time_ on
 * through advance(), and applyPose() writes the pose. A clip that ran out stays in playing_ with
 * finished_ set, which is how select() tells it from a stopped one.
 */
#include "engine/anim/animator.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/math/transform.h"

namespace engine {

void Animator::addParameter(const std::string& name) {
  // emplace keeps the value of a parameter that already exists.
  parameters_.emplace(name, 0);
}

bool Animator::hasParameter(const std::string& name) const {
  return parameters_.count(name) != 0;
}

void Animator::setInteger(const std::string& name, int value) {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) {
    Log::warning("Animator has no parameter \"" + name + "\"");
    return;
  }
  // Compared before the store, since select() needs to know whether the value changed.
  const bool same = it->second == value;
  it->second = value;
  if (name == selector_) select(value, same);
}

int Animator::getInteger(const std::string& name) const {
  auto it = parameters_.find(name);
  return it == parameters_.end() ? 0 : it->second;
}

void Animator::setSelector(std::string parameter,
                           std::map<int, std::shared_ptr<AnimationClip>> clips) {
  // Starts nothing by itself: even if the parameter already holds a value with a clip, playback
  // waits for setInteger().
  selector_ = std::move(parameter);
  clips_ = std::move(clips);
  addParameter(selector_);
}

void Animator::select(int value, bool sameValue) {
  if (sameValue && playing_ && !finished_) return;  // already playing that clip
  auto it = clips_.find(value);
  if (it == clips_.end() || !it->second) {
    playing_.reset();
    return;
  }
  if (sameValue && !playing_) return;  // stopped on this value: nothing to replay
  playing_ = it->second;
  time_ = 0;
  finished_ = false;
  // Shows the first pose at once instead of at the next update.
  applyPose();
}

void Animator::update() {
  advance(static_cast<float>(engine().deltaTime()));
}

void Animator::advance(float seconds) {
  if (!playing_ || finished_) return;
  time_ += seconds;
  const float end = playing_->duration();
  if (time_ >= end) {
    // Held at the end so that the last pose is exact: with an end of 1.0, a step from 0.98 to 1.03
    // is sampled at 1.0. A clip without keys has duration 0 and finishes on its first advance.
    time_ = end;
    finished_ = true;
  }
  applyPose();
}

GameObject* Animator::target(const std::vector<std::size_t>& path) const {
  GameObject* o = &gameObject();
  // Climbs to the model's root, then follows the child indices down: {1, 0} is the first child of
  // the root's second child. Too few parents or a missing child gives nullptr, and applyPose()
  // skips that channel.
  for (int i = 0; i < rootLevels && o; ++i) o = o->parent();
  for (std::size_t index : path) {
    if (!o || index >= o->childCount()) return nullptr;
    o = &o->child(index);
  }
  return o;
}

void Animator::applyPose() {
  if (!playing_) return;
  for (const AnimationChannel& channel : playing_->channels) {
    GameObject* o = target(channel.target);
    if (!o || o->isDestroyed()) continue;
    switch (channel.path) {
      case ChannelPath::Translation:
        o->localPosition = channel.sampleVector(time_);
        break;
      case ChannelPath::Rotation:
        setLocalRotation(*o, channel.sampleRotation(time_));
        break;
      case ChannelPath::Scale:
        o->localScale = channel.sampleVector(time_);
        break;
    }
  }
}

std::shared_ptr<Component> Animator::clone() const {
  // The copy gets its own parameters and play position but shares the clips, so releasing a clip
  // affects both.
  auto copy = std::make_shared<Animator>(*this);
  return copy;
}

}  // namespace engine
