#include "engine/core/frame_batch.h"

#include <exception>
#include <mutex>

#include "engine/core/guarded.h"

namespace engine {

FrameBatches::Kind FrameBatches::kinds_[kCapacity] = {{&FrameBatches::runAny, nullptr}};

std::uint16_t FrameBatches::enroll(Kind kind) {
  static std::mutex mutex;
  static std::size_t used = 1;
  std::lock_guard lock(mutex);
  if (used == kCapacity) return 0;
  kinds_[used] = kind;
  return static_cast<std::uint16_t>(used++);
}

std::size_t FrameBatches::runAny(FramePassRun& pass, std::size_t index) {
  const std::uint64_t inserts = *pass.inserts;
  std::size_t i = index;
  for (; i < pass.size && pass.entries[i].batch == 0; ++i) {
    Component* c = pass.entries[i].component;
    if (!c) continue;
    if (!c->started_) {
      const bool update = start(*c);
      if (*pass.inserts != inserts) {
        pass.resumeFrom = update ? c->order_ : c->order_ + 1;  // its update still to come
        return kListChanged;
      }
      if (!update) continue;
    }
    // From now on in its class's batch, if it has one (an entry left here by a start that moved
    // the list is moved over on its next visit).
    if (c->batch_ != 0) pass.entries[i].batch = c->batch_;
    try {
      c->update();
    } catch (...) {
      failed(*c);
    }
    if (*pass.inserts != inserts) {
      pass.resumeFrom = c->order_ + 1;
      return kListChanged;
    }
  }
  return i;
}

bool FrameBatches::start(Component& component) {
  component.runStart();
  return component.updatable_ && component.hasUpdate_;
}

void FrameBatches::failed(Component& component) {
  logFailure(std::current_exception(), component.typeName() + " update");
}

}  // namespace engine
