/*
 * Turns each scripted event into a named closure on a queue and runs the queue against the engine
 * when deliver is called. Since a step runs later than its push, it holds its arguments by value
 * and looks scene objects up only when it runs. Status steps also consult the set of posed names,
 * which setPose fills, to decide whether the target still needs a default pose.
 */
#include "ar/scripted_ar_backend.h"

#include "ar/ar_engine.h"
#include "ar/trackable_behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/guarded.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace ar {

void ScriptedArBackend::push(std::string what, std::function<void(ArEngine&)> step) {
  queue_.emplace_back(std::move(what), std::move(step));
}

void ScriptedArBackend::initialize() {
  push("AR initialisation", [](ArEngine& ar) { ar.initializeCloud(); });
}

void ScriptedArBackend::initError(std::string error) {
  push("AR init error", [error = std::move(error)](ArEngine& ar) { ar.reportInitError(error); });
}

void ScriptedArBackend::updateError(std::string error) {
  push("AR update error",
       [error = std::move(error)](ArEngine& ar) { ar.reportUpdateError(error); });
}

void ScriptedArBackend::pushSearchResult(SearchResult result) {
  push("AR search result",
       [result = std::move(result)](ArEngine& ar) { ar.reportSearchResult(result); });
}

void ScriptedArBackend::setRequestInProgress(bool inProgress) {
  push("AR request in progress",
       [inProgress](ArEngine& ar) { ar.targetFinder().setRequestInProgress(inProgress); });
}

void ScriptedArBackend::setStatus(std::string objectName, TrackingStatus status) {
  setStatus(std::move(objectName), status, defaultDetail(status));
}

void ScriptedArBackend::setStatus(std::string objectName, TrackingStatus status,
                                  StatusDetail detail) {
  // The name is resolved at delivery, so the object may be created after this call, as long as it
  // exists by then.
  push("AR status", [this, objectName = std::move(objectName), status, detail](ArEngine& ar) {
    engine::Scene* scene = ar.engine().scene();
    engine::GameObject* object = scene ? scene->findIncludingHidden(objectName) : nullptr;
    auto* trackable = object ? object->getComponent<TrackableBehaviour>() : nullptr;
    if (!trackable) {
      engine::Log::warning("AR: no trackable on an object named '" + objectName + "'");
      return;
    }
    // Placing comes before the status change, so code that reacts to the new status finds the
    // object in position. Without a scripted pose, every found report puts the object back at the
    // default pose.
    if (isFound(status) && !posed_.count(objectName))
      applyPose(*object, defaultTargetPose(ar.engine()));
    trackable->setStatus(status, detail);
  });
}

void ScriptedArBackend::setPose(std::string objectName, TargetPose pose) {
  // The name is recorded at the push, not at delivery: with a found status queued first and a pose
  // second, the status step already skips the default pose and the second step places the object.
  posed_.insert(objectName);
  push("AR pose", [objectName = std::move(objectName), pose](ArEngine& ar) {
    engine::Scene* scene = ar.engine().scene();
    engine::GameObject* object = scene ? scene->findIncludingHidden(objectName) : nullptr;
    if (!object) {
      engine::Log::warning("AR: no object named '" + objectName + "' to place");
      return;
    }
    applyPose(*object, pose);
  });
}

void ScriptedArBackend::setStatus(TrackableBehaviour& trackable, TrackingStatus status) {
  setStatus(trackable, status, defaultDetail(status));
}

void ScriptedArBackend::setStatus(TrackableBehaviour& trackable, TrackingStatus status,
                                  StatusDetail detail) {
  // The reference is checked again at delivery, because the trackable may be destroyed while the
  // step waits.
  engine::Ref<TrackableBehaviour> target(trackable);
  push("AR status", [this, target, status, detail](ArEngine& ar) {
    auto* t = target.get();
    if (!t) {
      engine::Log::warning("AR: status for a trackable that no longer exists");
      return;
    }
    if (isFound(status) && !posed_.count(t->gameObject().name()))
      applyPose(t->gameObject(), defaultTargetPose(ar.engine()));
    t->setStatus(status, detail);
  });
}

void ScriptedArBackend::pause(bool paused) {
  push("AR pause", [paused](ArEngine& ar) { ar.notifyPaused(paused); });
}

void ScriptedArBackend::start() {
  push("AR start", [](ArEngine& ar) { ar.notifyStarted(); });
}

void ScriptedArBackend::deliver(ArEngine& ar) {
  // The queue is taken out first, so a step that pushes another neither disturbs this loop nor
  // runs in it; the new one waits for the next delivery.
  auto queue = std::move(queue_);
  queue_.clear();
  // Each step is guarded by itself, so one that fails does not keep the later ones from running.
  for (auto& [what, step] : queue) engine::guarded(what, [&] { step(ar); });
}

}  // namespace ar
