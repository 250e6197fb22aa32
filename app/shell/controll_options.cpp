/*
 * Passes each request straight to show or hide and keeps no state of its own.
 */
#include "app/shell/controll_options.h"

#include "app/ar/shown.h"

namespace app {

void ControllOptions::OpenAjustes() {
  show(ajsutes);
}
void ControllOptions::CloseAjustes() {
  hide(ajsutes);
}
void ControllOptions::OpenDudas() {
  show(dudas);
}
void ControllOptions::CloseDudas() {
  hide(dudas);
}

}  // namespace app
