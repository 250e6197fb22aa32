#pragma once
// Every component of a type on an object and on all its descendants, in scene order (the object
// first, then its children depth first in order). Destroyed components are left out.
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

namespace detail {
template <class T>
void collectComponents(const GameObject& object, bool includeInactive, std::vector<T*>& out) {
  if (!includeInactive && !object.activeInHierarchy()) return;
  for (const auto& c : object.components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed()) out.push_back(t);
  for (const auto& child : object.children()) collectComponents(*child, includeInactive, out);
}
}  // namespace detail

// With includeInactive false, objects not active in the scene (and everything under them) are
// skipped.
template <class T>
std::vector<T*> componentsInChildren(const GameObject& object, bool includeInactive) {
  std::vector<T*> out;
  detail::collectComponents(object, includeInactive, out);
  return out;
}

// Sets the enable flag of every such component, hidden objects included; returns how many.
template <class T>
int setEnabledInChildren(const GameObject& object, bool enabled) {
  auto found = componentsInChildren<T>(object, true);
  for (T* t : found) t->setEnabled(enabled);
  return static_cast<int>(found.size());
}

}  // namespace engine
