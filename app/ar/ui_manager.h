#pragma once
// A scan screen controller with no behaviour of its own.
#include "app/ar/actions.h"

namespace app {

class UIManager : public Actions {};

}  // namespace app
