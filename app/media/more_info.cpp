#include "app/media/more_info.h"

#include "engine/device/device_services.h"
#include "engine/runtime/runtime.h"

namespace app {

void MoreInfo::update() {
  if (url.empty())
    thisButton->setActive(false);
  else if (!thisButton->activeSelf())
    thisButton->setActive(true);
}

void MoreInfo::GoToMore() {
  // The device service opens only http and https addresses, without a shell.
  engine::Runtime::of(*this).device().openUrl(url);
}

}  // namespace app
