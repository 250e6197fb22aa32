#pragma once
// A canvas: the root of a group of UI widgets. Its enable flag is the component's flag, which can
// be set also while its object is hidden; the group is drawn while the canvas is enabled and its
// object active in the scene.
#include "engine/core/component.h"

namespace engine {

class Canvas : public Component {
 public:
  // Drawn now: enabled, and its object active in the scene.
  bool isShowing() const { return isActiveAndEnabled(); }
  int sortingOrder = 0;
};

}  // namespace engine
