/*
 * Each read goes through refresh, which compares the recorded chain with the live one and rebuilds
 * both matrices on any difference. The returned references point at members, so a later read can
 * overwrite what they show.
 */
#include "engine/math/transform_cache.h"

#include "engine/math/transform.h"

namespace engine {

void WorldTransformCache::refresh(const GameObject& object) {
  std::size_t i = 0;
  bool same = true;
  for (const GameObject* o = &object; o; o = o->parent(), ++i) {
    if (i >= levels_.size()) {
      same = false;
      break;
    }
    const Level& l = levels_[i];
    if (l.object != o || !(l.position == o->localPosition) || !(l.euler == o->localEulerAngles) ||
        !(l.scale == o->localScale)) {
      same = false;
      break;
    }
  }
  // Catches a chain that got shorter: with 3 levels recorded and 2 live, both compared levels can
  // match, but i stops at 2.
  if (same && i == levels_.size()) return;
  levels_.clear();
  for (const GameObject* o = &object; o; o = o->parent())
    levels_.push_back({o, o->localPosition, o->localEulerAngles, o->localScale});
  toWorld_ = engine::localToWorld(object);
  invertible_ = toWorld_.invertible();
  toLocal_ = invertible_ ? toWorld_.inverse() : Matrix4::identity();
}

const Matrix4& WorldTransformCache::localToWorld(const GameObject& object) {
  refresh(object);
  return toWorld_;
}

const Matrix4& WorldTransformCache::worldToLocal(const GameObject& object) {
  refresh(object);
  return toLocal_;
}

bool WorldTransformCache::invertible(const GameObject& object) {
  refresh(object);
  return invertible_;
}

}  // namespace engine
