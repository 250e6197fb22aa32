/*
 * Runs the life steps of a component and keeps its place in the scene's frame pass up to date.
 * Flags decide which step may run: creation happens once, and enable and disable alternate through
 * enableRan_. updatable_ is a cached answer, so refreshUpdatable() must follow every change it
 * depends on. The overridable steps and the message operations are called through guarded().
 */
#include "engine/core/component.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/frame_batch.h"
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
  return demangledTypeName(addedType());
}

// Falls back to the dynamic class when the batch records no type.
const std::type_info& Component::addedType() const {
  const std::type_info* added = FrameBatches::kind(batch_).type;
  return added ? *added : typeid(*this);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::refreshUpdatable() {
  updatable_ = enabled_ && awoken_ && !destroyed_ && object_ && object_->activeInHierarchy();
  // The scene is told only when the wanted membership differs from the current one, so repeated
  // calls are cheap.
  if (object_ && needsFramePass() != inFramePass_) object_->scene().framePassChanged(*this);
}

Component::Extras& Component::extras() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  refreshUpdatable();
  // The flag is already stored, so a component that is hidden or not yet created keeps the setting
  // without running a step.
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
  Extras& x = extras();
  // Forget ended routines now and then, so a component that starts many stays linear.
  if (x.routines.size() >= x.pruneAt) {
    std::erase_if(x.routines, [&](RoutineId id) { return !scheduler.live(id); });
    // If 40 of the routines are still live, the next clean-up waits for 80; with 5 it waits for
    // 16.
    x.pruneAt = std::max<std::size_t>(16, x.routines.size() * 2);
  }
  RoutineId id = scheduler.create(this, std::move(routine), std::move(name));
  // Listed before it begins: the routine runs at once, and a stopAllRoutines() from inside it must
  // find it.
  x.routines.push_back(id);
  scheduler.begin(id);
  return scheduler.handle(id);
}

void Component::stopAllRoutines() {
  if (!extras_ || extras_->routines.empty()) return;
  // The loop works on a list of its own, so changes to the member during stop() cannot disturb it.
  auto routines = std::move(extras_->routines);
  extras_->routines.clear();
  Scheduler& scheduler = engine().scheduler();
  for (RoutineId id : routines) scheduler.stop(id);
}

void Component::registerMessage(std::string name, MessageHandler handler) {
  extras().messages.emplace_back(std::move(name), std::move(handler));
}

bool Component::receiveMessage(const std::string& name, const std::any& argument) {
  if (!extras_) return false;
  // The first registration of a name wins; a later one under the same name is not reached.
  for (const auto& [registered, handler] : extras_->messages)
    if (registered == name) {
      // A copy: the operation may register more operations, which moves the list.
      MessageHandler run = handler;
      guarded(typeName() + "." + name, [&] { run(argument); });
      return true;
    }
  return false;
}

void Component::runAwake() {
  if (awoken_ || destroyed_) return;
  // Set before awake() runs, so a nested call returns at once.
  awoken_ = true;
  refreshUpdatable();
  guarded(typeName() + " creation", [&] { awake(); });
}

void Component::runEnable() {
  if (enableRan_ || destroyed_ || !enabled_) return;
  // Set before the step, so that disabling the component inside onEnable() still runs onDisable().
  enableRan_ = true;
  guarded(typeName() + " enable", [&] { onEnable(); });
}

void Component::runDisable() {
  if (!enableRan_) return;
  enableRan_ = false;
  guarded(typeName() + " disable", [&] { onDisable(); });
}

void Component::runStart() {
  // Must come first, because needsFramePass() reads it.
  started_ = true;
  // A component with no frame update of its own leaves the frame pass once started.
  if (!needsFramePass() && inFramePass_) object_->scene().framePassChanged(*this);
  guarded(typeName() + " start", [&] { start(); });
}

// The order matters: disable, stop routines, then onDestroy(), during which isDestroyed() is still
// false. A component that was never created skips onDestroy(). The last refresh takes it out of
// the frame pass.
void Component::runDestroy() {
  if (destroyed_) return;
  if (object_ && object_->activeInHierarchy()) runDisable();
  stopAllRoutines();
  if (awoken_) guarded(typeName() + " destroy", [&] { onDestroy(); });
  destroyed_ = true;
  refreshUpdatable();
}

}  // namespace engine
