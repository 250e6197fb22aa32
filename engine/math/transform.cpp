/*
 * Turns an object's stored local fields into matrices and quaternions, and writes rotations back
 * as Euler degrees. World values are rebuilt on each call, walking parent() to the root and
 * putting each parent on the left.
 */
#include "engine/math/transform.h"

#include "engine/math/vec_math.h"

namespace engine {

Quaternion localRotation(const GameObject& object) {
  return Quaternion::fromEuler(object.localEulerAngles);
}

void setLocalRotation(GameObject& object, const Quaternion& rotation) {
  // Angles return in [0, 360), so a Y of -90 comes back as 270.
  object.localEulerAngles = rotation.toEuler();
}

Matrix4 localMatrix(const GameObject& object) {
  return Matrix4::trs(object.localPosition, localRotation(object), object.localScale);
}

Matrix4 localToWorld(const GameObject& object) {
  Matrix4 m = localMatrix(object);
  for (const GameObject* p = object.parent(); p; p = p->parent()) m = localMatrix(*p) * m;
  return m;
}

Matrix4 worldToLocal(const GameObject& object) {
  return localToWorld(object).inverse();
}

Vec3 worldPosition(const GameObject& object) {
  // The local origin maps to the translation, so the object's own rotation and scale drop out.
  return localToWorld(object).transformPoint({});
}

Quaternion worldRotation(const GameObject& object) {
  Quaternion q = localRotation(object);
  for (const GameObject* p = object.parent(); p; p = p->parent()) q = localRotation(*p) * q;
  return q.normalized();
}

Vec3 lossyScale(const GameObject& object) {
  Vec3 s = object.localScale;
  for (const GameObject* p = object.parent(); p; p = p->parent()) s = scaled(p->localScale, s);
  return s;
}

void rotateSelf(GameObject& object, Vec3 localAxis, float degrees) {
  // The new turn is the right factor, so it acts first, in the object's own axes.
  setLocalRotation(
      object, (localRotation(object) * Quaternion::fromAxisAngle(localAxis, degrees)).normalized());
}

void rotateInParent(GameObject& object, Vec3 parentAxis, float degrees) {
  setLocalRotation(
      object,
      (Quaternion::fromAxisAngle(parentAxis, degrees) * localRotation(object)).normalized());
}

}  // namespace engine
