#pragma once
// Transforms of scene objects. An object keeps localPosition, localEulerAngles (degrees, the
// order of quaternion.h) and localScale relative to its parent; its world transform composes the
// parents' (parent · child). These helpers read and change those three fields only, so whatever
// they do reads back as local Euler degrees.
#include "engine/core/game_object.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"

namespace engine {

Quaternion localRotation(const GameObject& object);
void setLocalRotation(GameObject& object, const Quaternion& rotation);

// The object's local matrix T · R · S.
Matrix4 localMatrix(const GameObject& object);
// Local space of the object → world space (every parent composed).
Matrix4 localToWorld(const GameObject& object);
// World space → the object's local space (identity when a scale on the way is zero).
Matrix4 worldToLocal(const GameObject& object);

Vec3 worldPosition(const GameObject& object);
Quaternion worldRotation(const GameObject& object);
// The product of the local scales up the parents (exact without rotated non-uniform scales).
Vec3 lossyScale(const GameObject& object);

// Turns the object by `degrees` about its own axis `localAxis` (self space: the axis turns with
// the object), e.g. rotateSelf(o, {0, 1, 0}, 5) turns it 5 degrees about its own Y.
void rotateSelf(GameObject& object, Vec3 localAxis, float degrees);
// Turns the object by `degrees` about the parent's axis `parentAxis` through its own origin.
void rotateInParent(GameObject& object, Vec3 parentAxis, float degrees);

}  // namespace engine
