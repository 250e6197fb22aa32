/*
 * Casts rays at single colliders and compares the distance with values worked out by hand. The
 * fixture supplies an engine with one empty scene; the tests build objects in it, pass a collider
 * and a ray to raycast, and read the hit, or its absence. The first test covers the shapes and
 * their transforms. The later ones change something between two casts, such as an enabled flag, a
 * parent or the mesh, to show that a collider does not answer from stale data. Most rays run along
 * Z from z = 10, so an expected distance is usually 10 minus the height of the surface.
 */
#include "engine/physics/raycast.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "engine/core/engine.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/box_collider.h"
#include "engine/render/camera.h"

using namespace engine;

namespace {

// Each test gets a fixture of its own, and with it a fresh engine and scene, so objects never
// carry over from one test to another.
class RaycastTest : public testing::Test {
 public:
  RaycastTest() {
    engine_.registerScene(0, "s", [](Scene&) {});
    scene_ = &engine_.loadSceneNow(0);
  }
  // Public because the lambdas in the case table call it through a RaycastTest&. A TEST_F body is
  // a derived class and could not reach a protected member function that way.
  GameObject& object(const std::string& name, GameObject* parent = nullptr) {
    return scene_->createObject(name, parent);
  }
  // A 1 × 1 square in the local XY plane, centred on the origin (two triangles).
  static std::shared_ptr<Mesh> square() {
    auto mesh = std::make_shared<Mesh>("square");
    mesh->positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    // Both triangles share the diagonal from corner 0 to corner 2. It runs through the origin, so
    // kDown meets the square exactly on that seam and must not slip between them. Seen from +Z the
    // corners run anticlockwise.
    mesh->indices = {0, 1, 2, 0, 2, 3};
    return mesh;
  }

 protected:
  Engine engine_;
  // Points at the scene that loadSceneNow(0) returned. No test here loads another one, so it stays
  // good for the whole test.
  Scene* scene_;
};

// Down the -Z axis from z = 10.
const Ray kDown{{0, 0, 10}, {0, 0, -1}};

}  // namespace

TEST_F(RaycastTest, ShapesInWorldSpace) {
  struct Case {
    const char* what;
    std::function<Collider&(RaycastTest&)> make;
    Ray ray;
    float maxDistance;
    float expected;  // < 0: no hit
  };
  const Case cases[] = {
      {"unit box",
       [](RaycastTest& t) -> Collider& { return t.object("o").addComponent<BoxCollider>(); }, kDown,
       1e6f, 9.5f},
      {"box under a parent scaled 2",
       [](RaycastTest& t) -> Collider& {
         GameObject& p = t.object("p");
         // The parent's scale reaches the child's box: half of size 1 times 2 is 1, so the top
         // lies at z = 1 and the distance is 9.
         p.localScale = {2, 2, 2};
         return t.object("o", &p).addComponent<BoxCollider>();
       },
       kDown, 1e6f, 9.0f},
      {"box turned 45 degrees about Y",
       [](RaycastTest& t) -> Collider& {
         GameObject& o = t.object("o");
         // Turned by 45 degrees, the box points an edge at the ray. That edge is half the diagonal
         // of a unit square from the centre, 0.7071, instead of 0.5.
         o.localEulerAngles = {0, 45, 0};
         return o.addComponent<BoxCollider>();
       },
       kDown, 1e6f, 10.0f - 0.70710678f},
      {"box with centre and size off the ray",
       [](RaycastTest& t) -> Collider& {
         auto& box = t.object("o").addComponent<BoxCollider>(Vec3{1, 1, 1});
         // The centre is an offset within the object: the box spans x from 1.5 to 2.5, while the
         // ray runs at x = 0.
         box.center = {2, 0, 0};
         return box;
       },
       kDown, 1e6f, -1},
      {"box beyond the reach",
       [](RaycastTest& t) -> Collider& { return t.object("o").addComponent<BoxCollider>(); }, kDown,
       9.0f, -1},
      {"box behind the ray",
       [](RaycastTest& t) -> Collider& {
         GameObject& o = t.object("o");
         // The box spans z from 19.5 to 20.5, but the ray starts at 10 and goes down. A hit at a
         // negative distance must not be reported.
         o.localPosition = {0, 0, 20};
         return o.addComponent<BoxCollider>();
       },
       kDown, 1e6f, -1},
      {"ray starting inside a box leaves it",
       [](RaycastTest& t) -> Collider& {
         GameObject& o = t.object("o");
         // The ray starts at the box's centre, so the result is the way out through the far face,
         // 0.5, and not 0 or a miss.
         o.localPosition = {0, 0, 10};
         return o.addComponent<BoxCollider>();
       },
       kDown, 1e6f, 0.5f},
      {"box a million units away",
       [](RaycastTest& t) -> Collider& {
         GameObject& o = t.object("o");
         // The near face is at -999000 + 50 = -998950, which is 998960 from the start and just
         // within the reach of 1e6.
         o.localPosition = {0, 0, -999000};
         return o.addComponent<BoxCollider>(Vec3{100, 100, 100});
       },
       kDown, 1e6f, 999000 + 10 - 50},
      {"sphere grows with its largest scale",
       [](RaycastTest& t) -> Collider& {
         GameObject& o = t.object("o");
         // A sphere stays a sphere under uneven scale: the radius is 0.5 times the largest factor,
         // 3, so 1.5, although the ray runs along an axis whose factor is 1.
         o.localScale = {1, 3, 1};
         return o.addComponent<SphereCollider>(Vec3{}, 0.5f);
       },
       kDown, 1e6f, 8.5f},
      {"sphere centre moved and turned with its object",
       [](RaycastTest& t) -> Collider& {
         GameObject& o = t.object("o");
         // The centre ends up at z = -2, so the near side is 10 + 2 - 0.5 = 11.5 away.
         o.localEulerAngles = {0, 90, 0};  // local +X becomes world -Z
         return o.addComponent<SphereCollider>(Vec3{2, 0, 0}, 0.5f);
       },
       kDown, 1e6f, 11.5f},
      {"sphere off the ray",
       [](RaycastTest& t) -> Collider& {
         GameObject& o = t.object("o");
         o.localPosition = {1, 0, 0};
         return o.addComponent<SphereCollider>(Vec3{}, 0.5f);
       },
       kDown, 1e6f, -1},
      {"mesh square facing the ray",
       [](RaycastTest& t) -> Collider& {
         return t.object("o").addComponent<MeshCollider>(square());
       },
       kDown, 1e6f, 10.0f},
      {"mesh square hit from behind",
       [](RaycastTest& t) -> Collider& {
         // From below, the ray meets the back of both triangles. It must still hit, so back faces
         // are not culled.
         return t.object("o").addComponent<MeshCollider>(square());
       },
       Ray{{0, 0, -4}, {0, 0, 1}}, 1e6f, 4.0f},
      {"mesh square turned edge-on misses",
       [](RaycastTest& t) -> Collider& {
         GameObject& o = t.object("o");
         // The square now lies flat in the plane y = 0, and the ray passes parallel to it at y =
         // 0.1.
         o.localEulerAngles = {90, 0, 0};
         return o.addComponent<MeshCollider>(square());
       },
       Ray{{0.1f, 0.1f, 10}, {0, 0, -1}}, 1e6f, -1},
      {"mesh square turned and scaled, hit from above",
       [](RaycastTest& t) -> Collider& {
         GameObject& o = t.object("o");
         o.localEulerAngles = {90, 0, 0};
         // Scaling makes the half side 1, so the ray at 0.9, 0.9 lands inside. Unscaled, the half
         // side of 0.5 would let it miss.
         o.localScale = {2, 2, 2};
         return o.addComponent<MeshCollider>(square());
       },
       Ray{{0.9f, 10, 0.9f}, {0, -1, 0}}, 1e6f, 10.0f},
      {"mesh square outside its triangles",
       [](RaycastTest& t) -> Collider& {
         return t.object("o").addComponent<MeshCollider>(square());
       },
       Ray{{0.6f, 0, 10}, {0, 0, -1}}, 1e6f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastTest& self = *this;
    Collider& collider = c.make(self);
    const auto hit = raycast(collider, c.ray, c.maxDistance);
    if (c.expected < 0) {
      EXPECT_FALSE(hit);
    } else {
      // A missing hit ends the whole test here, because the lines below read through it.
      ASSERT_TRUE(hit);
      // The tolerance is 0.001 up to a distance of 1000 and a millionth of the distance beyond. At
      // 998960 that is about 1, where neighbouring floats are already 0.0625 apart.
      EXPECT_NEAR(hit->distance, c.expected, 1e-3f * std::max(1.0f, c.expected / 1000));
      EXPECT_EQ(hit->collider, &collider);
      const Vec3 p = c.ray.pointAt(c.expected);
      EXPECT_NEAR(hit->point.x, p.x, 1e-2f);
      EXPECT_NEAR(hit->point.z, p.z, 1e-2f * std::max(1.0f, c.expected / 1000));
    }
    // Clears the scene for the next case. The collider reference must not be used after this.
    scene_->forEachObject([&](GameObject& o) { scene_->destroy(o); });
    scene_->runDestruction();
  }
}

TEST_F(RaycastTest, OnlyHittableCollidersAreHit) {
  GameObject& parent = object("parent");
  auto& box = object("o", &parent).addComponent<BoxCollider>();
  // Proves that the setup can hit at all. Each switch below is turned back on before the next is
  // tried, so every miss has a single cause.
  ASSERT_TRUE(raycast(box, kDown, 100));
  box.setEnabled(false);
  EXPECT_FALSE(raycast(box, kDown, 100));
  box.setEnabled(true);
  parent.setActive(false);
  EXPECT_FALSE(raycast(box, kDown, 100));
  parent.setActive(true);
  auto& zero = object("flat").addComponent<BoxCollider>();
  zero.gameObject().localScale = {1, 0, 1};  // no volume: nothing to hit
  EXPECT_FALSE(raycast(zero, kDown, 100));
}

TEST_F(RaycastTest, MeshColliderOfAReleasedMeshHitsNothing) {
  auto mesh = square();
  auto& collider = object("o").addComponent<MeshCollider>(mesh);
  // Casting once before the release matters: the collider has already worked with the triangles
  // and must still notice that they are gone.
  ASSERT_TRUE(raycast(collider, kDown, 100));
  mesh->release();
  EXPECT_FALSE(raycast(collider, kDown, 100));
}

TEST_F(RaycastTest, ManyTrianglesGiveTheNearestHit) {
  // A stack of 200 squares at z = 0 … -199, shuffled in the index order: the nearest is z = 0.
  auto mesh = std::make_shared<Mesh>("stack");
  const auto one = square();
  for (int layer = 0; layer < 200; ++layer) {
    // 37 and 200 share no factor, so each depth from 0 to 199 comes up exactly once, out of order:
    // 0, -37, -74 and so on. Layer 27 gives 999 % 200, which is the deepest, -199.
    const int z = -((layer * 37) % 200);
    const auto base = static_cast<std::uint32_t>(mesh->positions.size());
    for (Vec3 p : one->positions) mesh->positions.push_back({p.x, p.y, static_cast<float>(z)});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->indices.push_back(base + i);
  }
  auto& collider = object("o").addComponent<MeshCollider>(mesh);
  const auto hit = raycast(collider, Ray{{0.2f, -0.1f, 10}, {0, 0, -1}}, 1e6f);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 10.0f, 1e-4f);
  // From the other side the nearest square is the one at -199, so the distance is 300 - 199 = 101.
  // Taking the first triangle in index order would fail here.
  const auto fromBelow = raycast(collider, Ray{{0.2f, -0.1f, -300}, {0, 0, 1}}, 1e6f);
  ASSERT_TRUE(fromBelow);
  EXPECT_NEAR(fromBelow->distance, 101.0f, 1e-3f);
}

TEST_F(RaycastTest, ACameraPressHitsWhatShowsUnderTheFinger) {
  GameObject& cameraObject = object("camera");
  cameraObject.localPosition = {0, 0, 5};
  auto& camera = cameraObject.addComponent<Camera>();
  GameObject& target = object("target");
  target.localPosition = {1, 2, -3};
  auto& box = target.addComponent<BoxCollider>(Vec3{0.2f, 0.2f, 0.2f});
  // Goes from the world to the screen and back through the same camera, so the ray must pass
  // through the box's centre. Its front face is at z = -3 + 0.1 = -2.9.
  const Vec3 screen = camera.worldToScreenPoint({1, 2, -3});
  const auto hit = raycast(box, camera.screenPointToRay({screen.x, screen.y}), 1e6f);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.z, -2.9f, 0.05f);
  EXPECT_FALSE(raycast(box, camera.screenPointToRay({screen.x + 100, screen.y}), 1e6f));
}

TEST_F(RaycastTest, ChangesAnywhereUpTheParentsAreSeenByTheNextTest) {
  GameObject& root = object("root");
  GameObject& middle = object("middle", &root);
  auto& box = object("box", &middle).addComponent<BoxCollider>();
  ASSERT_NEAR(raycast(box, kDown, 100)->distance, 9.5f, 1e-4f);
  struct Step {
    const char* what;
    std::function<void()> change;
    float expected;  // < 0: no hit
  };
  GameObject& elsewhere = object("elsewhere");
  elsewhere.localPosition = {0, 0, 4};
  // The steps build on each other. The scale of 4 is still in force when the root turns, so the
  // edge is 4 times 0.7071 = 2.828 out. Under the new parent the box keeps its local values and
  // drops the old scale and turn: 10 - 4 - 0.5 = 5.5.
  const Step steps[] = {
      {"root moved aside",
       [&] {
         root.localPosition = {3, 0, 0};
       },
       -1},
      {"root back", [&] { root.localPosition = {}; }, 9.5f},
      {"middle scaled",
       [&] {
         middle.localScale = {4, 4, 4};
       },
       8.0f},
      {"root turned edge-on",
       [&] {
         root.localEulerAngles = {0, 45, 0};
       },
       10.0f - 2.828427f},
      {"box moved to another parent", [&] { box.gameObject().setParent(&elsewhere); }, 5.5f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    const auto hit = raycast(box, kDown, 100);
    if (s.expected < 0) {
      EXPECT_FALSE(hit);
    } else {
      ASSERT_TRUE(hit);
      EXPECT_NEAR(hit->distance, s.expected, 1e-3f);
    }
  }
}

TEST_F(RaycastTest, TrianglesWithCornersThatAreNoNumbersAreLeftOut) {
  auto mesh = square();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < 50; ++i) {  // enough to split the tree several times
    const auto base = static_cast<std::uint32_t>(mesh->positions.size());
    // Every ordering comparison with NaN is false, so such a corner could upset bounds or sorting
    // and hide the good square among them.
    mesh->positions.push_back({nan, 0, 0});
    mesh->positions.push_back({std::numeric_limits<float>::infinity(), 1, 0});
    mesh->positions.push_back({0, static_cast<float>(i), 0});
    for (std::uint32_t k : {0u, 1u, 2u}) mesh->indices.push_back(base + k);
  }
  auto& collider = object("o").addComponent<MeshCollider>(mesh);
  const auto hit = raycast(collider, kDown, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 10, 1e-4f);
}

TEST_F(RaycastTest, CopiesOfObjectsBringTheirCollidersAlong) {
  GameObject& original = object("original");
  original.addComponent<BoxCollider>(Vec3{1, 1, 1});
  GameObject& ball = object("ball", &original);
  ball.localPosition = {3, 0, 0};
  ball.addComponent<SphereCollider>(Vec3{}, 0.5f);
  GameObject& sheet = object("sheet", &original);
  sheet.localPosition = {-3, 0, 0};
  auto& mesh = sheet.addComponent<MeshCollider>(square());
  ASSERT_TRUE(raycast(mesh, Ray{{-3, 0, 10}, {0, 0, -1}}, 100));  // its tree is built
  GameObject& copy = scene_->instantiate(original);
  // Moves only the copy's root, so the children's hits at y = 10 also show that they follow the
  // copy and not the original.
  copy.localPosition = {0, 10, 0};
  const auto* box = copy.getComponent<BoxCollider>();
  const auto* sphere = copy.child(0).getComponent<SphereCollider>();
  const auto* sheetCopy = copy.child(1).getComponent<MeshCollider>();
  ASSERT_TRUE(box && sphere && sheetCopy);
  EXPECT_NEAR(raycast(*box, Ray{{0, 10, 10}, {0, 0, -1}}, 100)->distance, 9.5f, 1e-4f);
  EXPECT_NEAR(raycast(*sphere, Ray{{3, 10, 10}, {0, 0, -1}}, 100)->distance, 9.5f, 1e-4f);
  EXPECT_NEAR(raycast(*sheetCopy, Ray{{-3, 10, 10}, {0, 0, -1}}, 100)->distance, 10, 1e-4f);
  EXPECT_FALSE(
      raycast(*sheetCopy, Ray{{-3, 0, 10}, {0, 0, -1}}, 100));  // not where the original is
}
