#pragma once
// The object a gesture behaviour acts on, found by name among the objects shown in the scene.
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

namespace app {

// The shown object named `name` in the behaviour's scene. When there is none, an error line names
// the behaviour, the name and what it would have done ("turn", "scale"), and the result is unset:
// the behaviour then stays inert instead of closing the app.
engine::Ref<engine::GameObject> findTouchObject(const engine::Component& behaviour,
                                                const std::string& name, const char* action);

}  // namespace app
