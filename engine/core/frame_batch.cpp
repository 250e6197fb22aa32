/*
 * Gives each enrolled kind the next number from 1 to 4095, then 0 once the table is full.
 */
#include "engine/core/frame_batch.h"

#include <exception>
#include <mutex>

#include "engine/core/guarded.h"

namespace engine {

FrameBatches::Kind FrameBatches::kinds_[kCapacity] = {{nullptr, nullptr}};

std::uint16_t FrameBatches::enroll(Kind kind) {
  static std::mutex mutex;
  static std::size_t used = 1;
  std::lock_guard lock(mutex);
  if (used == kCapacity) return 0;
  kinds_[used] = kind;
  return static_cast<std::uint16_t>(used++);
}

void FrameBatches::failed(Component& component) {
  // Must run inside a catch block, where current_exception still holds the error.
  logFailure(std::current_exception(), component.typeName() + " update");
}

}  // namespace engine
