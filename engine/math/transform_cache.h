#pragma once
// Remembers an object's world matrices while nothing on the way up changes: the object and each
// parent keep their local position, Euler angles and scale, and the chain of parents stays the
// same. Every read walks the chain and compares those values (a few loads per level), so a
// change anywhere, a new parent or a moved ancestor, is always seen; only the sines and cosines
// of unchanged transforms are saved. Ray tests keep one per collider.
#include <vector>

#include "engine/core/game_object.h"
#include "engine/math/matrix4.h"

namespace engine {

class WorldTransformCache {
 public:
  // Local space of `object` → world space.
  const Matrix4& localToWorld(const GameObject& object);
  // World → local space of `object` (identity when not invertible()).
  const Matrix4& worldToLocal(const GameObject& object);
  // Whether the world matrix of `object` has an inverse (no zero scale on the way).
  bool invertible(const GameObject& object);

 private:
  struct Level {
    const GameObject* object;
    Vec3 position, euler, scale;
  };
  void refresh(const GameObject& object);

  std::vector<Level> levels_;
  Matrix4 toWorld_;
  Matrix4 toLocal_;
  bool invertible_ = true;
};

}  // namespace engine
