#include "app/shell/more_info.h"

#include "app/ar/shown.h"
#include "engine/runtime/runtime.h"

namespace app {

void MoreInfo::update() {
  if (url.empty())
    hide(thisButton);
  else
    showIfHidden(thisButton);
}

void MoreInfo::GoToMore() {
  // The device service opens only http and https addresses and logs a refusal of anything else.
  engine::Runtime::of(*this).device().openUrl(url);
}

}  // namespace app
