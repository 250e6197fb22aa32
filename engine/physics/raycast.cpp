/*
 * Tests a world space ray against box, sphere and mesh colliders and reports the hit in world
 * space. Boxes and meshes share one path: the ray is moved into the object's local space, tested
 * there, and the resulting distance and normal are brought back. Spheres are solved directly in
 * world space. The search over several colliders passes the best distance so far as the limit for
 * the next test, so the result does not depend on sorting them first.
 */
#include "engine/physics/raycast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/math/transform.h"
#include "engine/math/vec_math.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/mesh_shape.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/box_collider.h"

namespace engine {

namespace {

// The normal may have any length, since worldNormal normalises it.
struct LocalHit {
  float t;
  Vec3 normal;  // local space
};

// The ray against the box min … max in local space (origin + t · direction).
std::optional<LocalHit> hitBox(Vec3 min, Vec3 max, Vec3 origin, Vec3 direction, float maxT) {
  float tNear = -std::numeric_limits<float>::infinity();
  float tFar = std::numeric_limits<float>::infinity();
  int nearAxis = -1, farAxis = -1;
  float nearSign = 0, farSign = 0;
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  for (int axis = 0; axis < 3; ++axis) {
    // A ray parallel to this pair of faces never crosses them: it misses if it starts outside
    // them, otherwise the other axes decide. This also avoids dividing by zero.
    if (d[axis] == 0) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return std::nullopt;
      continue;
    }
    float t1 = (lo[axis] - o[axis]) / d[axis], t2 = (hi[axis] - o[axis]) / d[axis];
    float s1 = -1, s2 = 1;  // the face normal's sign on this axis for t1 and t2
    if (t1 > t2) {
      std::swap(t1, t2);
      std::swap(s1, s2);
    }
    // The box is entered at the last of the near crossings and left at the first of the far ones.
    // For a box from -1 to 1 and a ray from x = -3 along +x, that is t = 2 with normal -x, and t =
    // 4.
    if (t1 > tNear) {
      tNear = t1;
      nearAxis = axis;
      nearSign = s1;
    }
    if (t2 < tFar) {
      tFar = t2;
      farAxis = axis;
      farSign = s2;
    }
    if (tNear > tFar) return std::nullopt;
  }
  // Starting inside the box, the ray hits the face it leaves through.
  const bool inside = tNear < 0;
  const float t = inside ? tFar : tNear;
  const int axis = inside ? farAxis : nearAxis;
  // A box wholly behind the origin ends up here with a negative tFar. The axis stays -1 when the
  // direction is zero on all three axes, and then there is no face to report.
  if (t < 0 || t > maxT || axis < 0) return std::nullopt;
  Vec3 n;
  // The exit face's outward sign is flipped so that the normal points back towards the origin.
  const float sign = inside ? -farSign : nearSign;
  (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
  return LocalHit{t, n};
}

// Normals go from local to world with the inverse transpose of the local → world matrix.
Vec3 worldNormal(const Matrix4& worldToLocal, Vec3 local) {
  // Row and column are swapped to apply the transpose. With a scale of 2 on x, a local normal (1,
  // 1, 0) becomes (0.5, 1, 0), which stays perpendicular to the stretched surface.
  const Vec3 n{worldToLocal.at(0, 0) * local.x + worldToLocal.at(1, 0) * local.y +
                   worldToLocal.at(2, 0) * local.z,
               worldToLocal.at(0, 1) * local.x + worldToLocal.at(1, 1) * local.y +
                   worldToLocal.at(2, 1) * local.z,
               worldToLocal.at(0, 2) * local.x + worldToLocal.at(1, 2) * local.y +
                   worldToLocal.at(2, 2) * local.z};
  return normalized(n);
}

std::optional<RaycastHit> inLocalSpace(const Collider& collider, const Ray& ray, float maxDistance,
                                       const auto& test) {
  WorldTransformCache& cache = collider.worldTransform();
  const GameObject& object = collider.gameObject();
  if (!cache.invertible(object)) return std::nullopt;  // a zero scale: nothing to hit
  const Matrix4& toLocal = cache.worldToLocal(object);
  // An affine map keeps the ray's parameter: t in local space is the world distance, since the
  // world direction has unit length.
  const Vec3 origin = toLocal.transformPoint(ray.origin);
  // This must not be normalised. At a uniform scale of 2 the local direction has length 0.5, so a
  // face 1 local unit away gives t = 2, the true world distance.
  const Vec3 direction = toLocal.transformDirection(ray.direction);
  std::optional<LocalHit> local = test(origin, direction, maxDistance);
  if (!local) return std::nullopt;
  RaycastHit hit;
  hit.collider = const_cast<Collider*>(&collider);
  hit.distance = local->t;
  hit.point = ray.pointAt(local->t);
  hit.normal = worldNormal(toLocal, local->normal);
  // A mesh normal follows the winding of its triangle, so it can point away from the ray's origin.
  if (dot(hit.normal, ray.direction) > 0) hit.normal = -hit.normal;
  return hit;
}

std::optional<RaycastHit> raycastBox(const BoxCollider& box, const Ray& ray, float maxDistance) {
  const Vec3 half = box.size * 0.5f;
  // A negative size would put min above max, and hitBox relies on their order.
  const Vec3 halfAbs{std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
  return inLocalSpace(box, ray, maxDistance, [&](Vec3 o, Vec3 d, float maxT) {
    return hitBox(box.center - halfAbs, box.center + halfAbs, o, d, maxT);
  });
}

std::optional<RaycastHit> raycastSphere(const SphereCollider& sphere, const Ray& ray,
                                        float maxDistance) {
  const Matrix4& toWorld = sphere.worldTransform().localToWorld(sphere.gameObject());
  const Vec3 centre = toWorld.transformPoint(sphere.center);
  // A sphere stays a sphere under uneven scale by taking the largest axis: radius 0.5 at scales 1,
  // 3 and 2 becomes 1.5.
  const float scale = std::max({length(toWorld.transformDirection({1, 0, 0})),
                                length(toWorld.transformDirection({0, 1, 0})),
                                length(toWorld.transformDirection({0, 0, 1}))});
  const float radius = std::fabs(sphere.radius) * scale;
  // Written as a negation so that a NaN radius is turned away too.
  if (!(radius > 0)) return std::nullopt;
  const Vec3 m = ray.origin - centre;
  const float b = dot(m, ray.direction);
  const float c = dot(m, m) - radius * radius;
  // With a unit direction the distances solve t² + 2bt + c = 0. From 5 units before the centre of
  // a sphere of radius 1, b = -5 and c = 24, so the discriminant is 1 and the roots are 4 and 6.
  const float discriminant = b * b - c;
  if (discriminant < 0) return std::nullopt;
  const float root = std::sqrt(discriminant);
  float t = -b - root;
  if (t < 0) t = -b + root;  // starting inside: the way out
  if (t < 0 || t > maxDistance) return std::nullopt;
  RaycastHit hit;
  hit.collider = const_cast<SphereCollider*>(&sphere);
  hit.distance = t;
  hit.point = ray.pointAt(t);
  hit.normal = normalized(hit.point - centre);
  if (dot(hit.normal, ray.direction) > 0) hit.normal = -hit.normal;
  return hit;
}

std::optional<RaycastHit> raycastMesh(const MeshCollider& collider, const Ray& ray,
                                      float maxDistance) {
  // The first call for a mesh builds its tree, so that ray costs more than later ones.
  const MeshShape* shape = collider.shape();
  if (!shape) return std::nullopt;
  return inLocalSpace(collider, ray, maxDistance,
                      [&](Vec3 o, Vec3 d, float maxT) -> std::optional<LocalHit> {
                        LocalHit local{};
                        if (!shape->raycast(o, d, maxT, local.t, local.normal)) return std::nullopt;
                        return local;
                      });
}

}  // namespace

std::optional<RaycastHit> raycast(const Collider& collider, const Ray& ray, float maxDistance) {
  // Asked first, so a collider that cannot be hit never causes its mesh tree to be built.
  if (!collider.isHittable()) return std::nullopt;
  if (const auto* box = dynamic_cast<const BoxCollider*>(&collider))
    return raycastBox(*box, ray, maxDistance);
  if (const auto* sphere = dynamic_cast<const SphereCollider*>(&collider))
    return raycastSphere(*sphere, ray, maxDistance);
  if (const auto* mesh = dynamic_cast<const MeshCollider*>(&collider))
    return raycastMesh(*mesh, ray, maxDistance);
  // Other collider types are never hit.
  return std::nullopt;
}

std::optional<RaycastHit> raycastNearest(const std::vector<Collider*>& colliders, const Ray& ray,
                                         float maxDistance) {
  std::optional<RaycastHit> best;
  for (Collider* c : colliders) {
    if (!c) continue;
    // Any hit returned here lies within the current best distance, so it can replace it without a
    // comparison. A later collider at an equal distance can take the place of an earlier one.
    if (auto hit = raycast(*c, ray, best ? best->distance : maxDistance)) best = hit;
  }
  return best;
}

}  // namespace engine
