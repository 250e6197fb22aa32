#pragma once
// A horizontal layout: while enabled, places the children of its object side by side.
#include "engine/core/component.h"

namespace engine {

class HorizontalLayoutGroup : public Component {
 public:
  std::string typeName() const override { return "HorizontalLayoutGroup"; }
};

}  // namespace engine
