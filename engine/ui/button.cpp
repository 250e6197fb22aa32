/*
 * Keeps named operations in binding order and runs them on a press. press() asks canPress() first,
 * then hands each callable to guarded() under a label made of the object's and the operation's
 * names.
 */
#include "engine/ui/button.h"

#include "engine/core/game_object.h"
#include "engine/core/guarded.h"

namespace engine {

void Button::bind(std::string operationName, std::function<void()> operation) {
  bindings_.push_back({std::move(operationName), std::move(operation)});
}

const std::string& Button::operationName() const {
  // Static, so the returned reference outlives the call.
  static const std::string kNone;
  return bindings_.empty() ? kNone : bindings_.front().name;
}

std::vector<std::string> Button::operationNames() const {
  std::vector<std::string> names;
  for (const auto& b : bindings_) names.push_back(b.name);
  return names;
}

bool Button::canPress() const {
  return interactable_ && isActiveAndEnabled();
}

bool Button::press() {
  if (!canPress() || bindings_.empty()) return false;
  // An operation may rebind the button; the press runs what was bound when it began.
  const auto bindings = bindings_;
  for (const auto& b : bindings) {
    // Calling an empty std::function would throw; a binding with only a name is skipped.
    if (!b.operation) continue;
    guarded(gameObject().name() + "." + b.name, b.operation);
  }
  return true;
}

}  // namespace engine
