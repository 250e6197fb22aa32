#pragma once
// A rectangular mask: the widgets under its object are drawn, and take touches, only inside the
// object's rectangle (scrolling lists, picture frames).
#include "engine/core/component.h"

namespace engine {

class RectMask : public Component {};

}  // namespace engine
