#include "engine/core/component.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/guarded.h"
#include "engine/core/log.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"

namespace engine {

Component::~Component() = default;

Scene& Component::scene() const {
  return object_->scene();
}

Engine& Component::engine() const {
  return object_->scene().engine();
}

std::string Component::typeName() const {
  return demangledTypeName(typeid(*this));
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::refreshUpdatable() {
  updatable_ = enabled_ && awoken_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  refreshUpdatable();
  if (!object_ || !object_->activeInHierarchy() || !awoken_ || !object_->scene().loaded()) return;
  if (enabled)
    runEnable();
  else
    runDisable();
}

RoutineHandle Component::startRoutine(Routine routine, std::string name) {
  if (destroyed_ || !object_ || !object_->activeInHierarchy()) {
    Log::error("Coroutine '" + name + "' couldn't be started because the game object '" +
               (object_ ? object_->name() : std::string("?")) + "' is inactive!");
    return RoutineHandle();
  }
  Scheduler& scheduler = engine().scheduler();
  // Forget ended routines now and then, so a component that starts many stays linear.
  if (routines_.size() >= pruneAt_) {
    std::erase_if(routines_, [&](RoutineId id) { return !scheduler.live(id); });
    pruneAt_ = std::max<std::size_t>(16, routines_.size() * 2);
  }
  RoutineId id = scheduler.create(this, std::move(routine), std::move(name));
  routines_.push_back(id);
  scheduler.begin(id);
  return scheduler.handle(id);
}

void Component::stopAllRoutines() {
  if (routines_.empty()) return;
  auto routines = std::move(routines_);
  routines_.clear();
  Scheduler& scheduler = engine().scheduler();
  for (RoutineId id : routines) scheduler.stop(id);
}

void Component::registerMessage(std::string name, MessageHandler handler) {
  messages_.emplace_back(std::move(name), std::move(handler));
}

bool Component::receiveMessage(const std::string& name, const std::any& argument) {
  for (auto& [registered, handler] : messages_)
    if (registered == name) {
      guarded(typeName() + "." + name, [&] { handler(argument); });
      return true;
    }
  return false;
}

void Component::runAwake() {
  if (awoken_ || destroyed_) return;
  awoken_ = true;
  refreshUpdatable();
  guarded(typeName() + " creation", [&] { awake(); });
}

void Component::runEnable() {
  if (enableRan_ || destroyed_ || !enabled_) return;
  enableRan_ = true;
  guarded(typeName() + " enable", [&] { onEnable(); });
}

void Component::runDisable() {
  if (!enableRan_) return;
  enableRan_ = false;
  guarded(typeName() + " disable", [&] { onDisable(); });
}

void Component::runStart() {
  started_ = true;
  guarded(typeName() + " start", [&] { start(); });
}

void Component::runDestroy() {
  if (destroyed_) return;
  if (object_ && object_->activeInHierarchy()) runDisable();
  stopAllRoutines();
  if (awoken_) guarded(typeName() + " destroy", [&] { onDestroy(); });
  destroyed_ = true;
  updatable_ = false;
}

}  // namespace engine
