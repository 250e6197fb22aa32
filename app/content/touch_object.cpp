/*
 * Turns a failed lookup into one error line and an unset reference, which the gesture behaviours
 * test before they act.
 */
#include "app/content/touch_object.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace app {

engine::Ref<engine::GameObject> findTouchObject(const engine::Component& behaviour,
                                                const std::string& name, const char* action) {
  if (engine::GameObject* found = name.empty() ? nullptr : behaviour.scene().find(name))
    return found;
  std::string type = behaviour.typeName();
  // Only the part after the last "::" is logged: "app::RotateTouch" becomes "RotateTouch".
  if (const auto colons = type.rfind("::"); colons != std::string::npos)
    type = type.substr(colons + 2);
  engine::Log::error(type + ": no shown object named '" + name + "' to " + action +
                     "; the gesture stays off for this model");
  return nullptr;
}

}  // namespace app
