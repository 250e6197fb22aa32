#pragma once
// A UI tween: plays a panel's opening and closing animation.
//
// The panel is the tween's target object. Opening shows the target and grows its scale from zero
// to its full scale; closing shrinks it back to zero and hides the target when the animation
// ends. Toggling while an animation plays turns it around from where it is, so a quick second
// touch never leaves a panel half open. The animation advances in the tween's frame update by the
// engine's frame time, so the tween's own object must stay active while the target opens and
// closes (put it on the screen's controller, not on the panel).
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/core/vec3.h"

namespace engine {

class Tween : public Component {
 public:
  Ref<GameObject> target;
  // Seconds an opening or closing takes from end to end.
  double duration = 0.3;

  // Opens the target when it is closed or closing, closes it when it is open or opening.
  void toggle();
  void open();
  void close();

  // Open, or opening: the target is shown and not closing. A target that others hid counts as
  // closed.
  bool isOpen() const;
  bool isPlaying() const { return playing_; }
  // 0 closed … 1 open.
  double openness() const { return openness_; }

 protected:
  void awake() override;
  void update() override;

 private:
  void apply();

  Vec3 fullScale_{1, 1, 1};
  double openness_ = 0;
  bool opening_ = false;
  bool playing_ = false;
};

}  // namespace engine
