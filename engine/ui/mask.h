#pragma once
// A mask: while enabled, the children of its object are drawn only inside its rectangle.
#include "engine/core/component.h"

namespace engine {

class Mask : public Component {
 public:
  std::string typeName() const override { return "Mask"; }
};

}  // namespace engine
