/*
 * Animates a panel's scale from openness_, a progress value between 0 and 1. open() and close()
 * set the direction, update() moves the progress by frame time, and apply() turns it into a scale
 * relative to the one awake() recorded.
 */
#include "engine/ui/tween.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace engine {

namespace {

// Eases out: fast at first, settling at the end.
double easeOut(double t) {
  // Halfway through, 0.5 gives 0.75.
  return 1 - (1 - t) * (1 - t);
}

}  // namespace

void Tween::awake() {
  if (GameObject* panel = target.get()) {
    fullScale_ = panel->localScale;
    opening_ = panel->activeSelf();
    openness_ = opening_ ? 1 : 0;
  }
}

bool Tween::isOpen() const {
  const GameObject* panel = target.get();
  return opening_ && panel && panel->activeSelf();
}

void Tween::toggle() {
  if (isOpen())
    close();
  else
    open();
}

void Tween::open() {
  GameObject& panel = target.require();
  if (!panel.activeSelf()) openness_ = 0;  // closed, also when hidden by others
  opening_ = true;
  playing_ = openness_ < 1;
  panel.setActive(true);
  apply();
}

void Tween::close() {
  target.require();
  opening_ = false;
  playing_ = openness_ > 0;
  // Already at zero, no update would follow to hide the panel.
  if (!playing_) target->setActive(false);
}

void Tween::update() {
  if (!playing_ || !target) return;
  // A duration of zero finishes in one update.
  const double step = duration > 0 ? engine().deltaTime() / duration : 1;
  openness_ = std::clamp(openness_ + (opening_ ? step : -step), 0.0, 1.0);
  apply();
  if (opening_ && openness_ >= 1) playing_ = false;
  if (!opening_ && openness_ <= 0) {
    playing_ = false;
    target->setActive(false);
    // Restored once hidden, so code that activates the panel directly finds it at full size.
    target->localScale = fullScale_;
  }
}

void Tween::apply() {
  const float k = static_cast<float>(easeOut(openness_));
  target->localScale = Vec3{fullScale_.x * k, fullScale_.y * k, fullScale_.z * k};
}

}  // namespace engine
