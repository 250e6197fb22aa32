#pragma once
// Showing and hiding the scene objects that a component's fields hold. A field the scene did not
// set is a NullReference failure, as any use of it is.
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

namespace app {

inline void show(const engine::Ref<engine::GameObject>& object) { object->setActive(true); }
inline void hide(const engine::Ref<engine::GameObject>& object) { object->setActive(false); }
inline void showIfHidden(const engine::Ref<engine::GameObject>& object) {
  if (!object->activeSelf()) show(object);
}

}  // namespace app
