/*
 * Checks rotations, matrices and object transforms against values worked out by hand, within
 * tolerances because the results are floats. The quaternion and matrix cases stand alone, while
 * the Transform cases build a scene through EngineWithScene, set local fields on objects and read
 * the resulting transforms back. Where two rotations are compared directly, the angle between them
 * is used, since q and -q are the same orientation.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/math/matrix4.h"
#include "engine/math/quaternion.h"
#include "engine/math/transform.h"
#include "engine/math/vec_math.h"

using namespace engine;

namespace {

void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct EngineWithScene {
  Engine engine;
  Scene* scene;
  // Index 0 has to be registered before it can be loaded. The callback adds nothing, so the
  // objects come from the tests.
  EngineWithScene() {
    engine.registerScene(0, "s", [](Scene&) {});
    scene = &engine.loadSceneNow(0);
  }
};

}  // namespace

TEST(Quaternion, EulerDegreesRoundTripInTheirRange) {
  // X stays within 90 degrees of zero in these cases, because beyond that a second triple gives
  // the same orientation: (100, 0, 0) equals (80, 180, 180), and a round trip could return either.
  const Vec3 cases[] = {{0, 0, 0},    {0, 5, 0},      {30, 0, 0},  {0, 0, 45},
                        {10, 20, 30}, {350, 10, 200}, {89, 45, 0}, {271, 300, 359}};
  for (const Vec3& e : cases) {
    SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
    expectNear(Quaternion::fromEuler(e).toEuler(), e, 2e-3f);
  }
  // Out-of-range angles come back in [0, 360).
  expectNear(Quaternion::fromEuler({0, -5, 0}).toEuler(), {0, 355, 0}, 2e-3f);
  // The angles are compared as plain numbers, so a result of 359.9999 would fail although it is
  // nearly the same turn.
  expectNear(Quaternion::fromEuler({0, 360, 0}).toEuler(), {0, 0, 0}, 2e-3f);
}

TEST(Quaternion, EulerOrderIsZThenXThenY) {
  // (90, 90, 0): X first turns +Y onto +Z, then Y turns +Z onto +X.
  const Quaternion q = Quaternion::fromEuler({90, 90, 0});
  expectNear(q * Vec3{0, 1, 0}, {1, 0, 0});
  // Positive angles turn anticlockwise seen from the axis' positive end.
  expectNear(Quaternion::fromAxisAngle({0, 0, 1}, 90) * Vec3{1, 0, 0}, {0, 1, 0});
  expectNear(Quaternion::fromAxisAngle({0, 1, 0}, 90) * Vec3{0, 0, 1}, {1, 0, 0});
}

TEST(Matrix4, InverseAndDecomposeUndoTrs) {
  const Vec3 t{1, -2, 3};
  const Quaternion r = Quaternion::fromEuler({10, 20, 30});
  const Vec3 s{2, 3, 0.5f};
  const Matrix4 m = Matrix4::trs(t, r, s);
  expectNear((m * m.inverse()).transformPoint({4, 5, 6}), {4, 5, 6});
  Vec3 t2, s2;
  Quaternion r2;
  ASSERT_TRUE(decompose(m, t2, r2, s2));
  expectNear(t2, t);
  expectNear(s2, s);
  EXPECT_LT(angleBetween(r, r2), 1e-2f);
  // A mirror keeps working: negative X scale.
  ASSERT_TRUE(decompose(Matrix4::scale({-1, 1, 1}), t2, r2, s2));
  // The sign has to stay on X: a scale of (1, -1, 1) with a half turn about Z gives the same
  // matrix.
  expectNear(s2, {-1, 1, 1});
  EXPECT_FALSE(decompose(Matrix4::scale({1, 0, 1}), t2, r2, s2));
  EXPECT_FALSE(Matrix4::scale({1, 0, 1}).invertible());
}

TEST(Transform, WorldTransformComposesParents) {
  EngineWithScene w;
  GameObject& parent = w.scene->createObject("parent");
  parent.localPosition = {10, 0, 0};
  parent.localEulerAngles = {0, 90, 0};
  parent.localScale = {2, 2, 2};
  GameObject& child = w.scene->createObject("child", &parent);
  child.localPosition = {0, 0, 1};
  // Parent scales (0, 0, 1) to (0, 0, 2), turns it onto (2, 0, 0), moves it by 10.
  expectNear(worldPosition(child), {12, 0, 0});
  expectNear(lossyScale(child), {2, 2, 2});
  expectNear(worldToLocal(child).transformPoint({12, 0, 0}), {0, 0, 0});
  EXPECT_LT(angleBetween(worldRotation(child), Quaternion::fromEuler({0, 90, 0})), 1e-2f);
}

TEST(Transform, RotateSelfTurnsAboutTheObjectsOwnAxisAndReadsBackAsEuler) {
  EngineWithScene w;
  GameObject& o = w.scene->createObject("o");
  rotateSelf(o, {0, 1, 0}, 5);
  expectNear(o.localEulerAngles, {0, 5, 0}, 1e-3f);
  // Turns add up on the object: 5 - 10 = -5, read back as 355.
  rotateSelf(o, {0, 1, 0}, -10);
  expectNear(o.localEulerAngles, {0, 355, 0}, 1e-3f);

  // Tilted 90 about X, its own Y is the parent's Z: a self turn about Y turns about parent Z.
  GameObject& tilted = w.scene->createObject("tilted");
  tilted.localEulerAngles = {90, 0, 0};
  rotateSelf(tilted, {0, 1, 0}, 30);
  // The right-hand factor acts first, so this tilts the object and then turns it about the
  // parent's Z.
  const Quaternion expected =
      Quaternion::fromAxisAngle({0, 0, 1}, 30) * Quaternion::fromEuler({90, 0, 0});
  EXPECT_LT(angleBetween(localRotation(tilted), expected), 1e-2f);
  // The parent-space turn is the other composition.
  GameObject& other = w.scene->createObject("other");
  other.localEulerAngles = {90, 0, 0};
  rotateInParent(other, {0, 1, 0}, 30);
  EXPECT_LT(angleBetween(localRotation(other), Quaternion::fromAxisAngle({0, 1, 0}, 30) *
                                                   Quaternion::fromEuler({90, 0, 0})),
            1e-2f);
}
