/*
 * Turns a mesh's triangles into a tree of bounding boxes and finds the nearest triangle along a
 * ray in the mesh's local space. The tree is built by recursive median splits that reorder the
 * triangles, so that a leaf is a contiguous run of them and an inner node holds the indices of its
 * two children. The ray test walks this tree with a small stack and skips boxes that start beyond
 * the best hit so far. A collider builds its tree on the first request and drops it when its mesh
 * is replaced.
 */
#include "engine/physics/mesh_collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/math/vec_math.h"
#include "engine/physics/mesh_shape.h"

namespace engine {

namespace {

constexpr std::uint32_t kLeafTriangles = 4;

Vec3 minOf(Vec3 a, Vec3 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Vec3 maxOf(Vec3 a, Vec3 b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
float axisOf(Vec3 v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Entry distance of the ray into the box, or +inf when it misses within [0, maxT].
float slabEntry(Vec3 min, Vec3 max, Vec3 origin, Vec3 inverse, float maxT) {
  // Starting at 0 rather than minus infinity makes a ray that begins inside the box enter it at
  // distance 0.
  float t0 = 0, t1 = maxT;
  for (int axis = 0; axis < 3; ++axis) {
    const float o = axisOf(origin, axis), inv = axisOf(inverse, axis);
    float near = (axisOf(min, axis) - o) * inv, far = (axisOf(max, axis) - o) * inv;
    // A negative direction component meets the max side first. For a slab 2 to 4, origin 6 and
    // inverse -1, the distances are 4 and 2 and must be swapped.
    if (near > far) std::swap(near, far);
    // NaN (0 · inf for a ray in the slab's plane) keeps the bounds as they are.
    if (near > t0) t0 = near;
    if (far < t1) t1 = far;
    if (t0 > t1) return std::numeric_limits<float>::infinity();
  }
  return t0;
}

}  // namespace

MeshShape::MeshShape(const Mesh& mesh) {
  const auto& p = mesh.positions;
  triangles_.reserve(mesh.triangleCount());
  std::vector<Vec3> centres;
  centres.reserve(mesh.triangleCount());
  // Leftover indices that do not make a full triangle are ignored: 7 indices give two triangles.
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
    if (a >= p.size() || b >= p.size() || c >= p.size()) continue;  // never hit a bad index
    // A corner that is not a finite number can be hit nowhere, and would break the ordering
    // the tree is built with.
    const Vec3 sum = p[a] + p[b] + p[c];
    // One NaN or infinite coordinate carries into the sum, so this covers all three corners.
    if (!std::isfinite(sum.x) || !std::isfinite(sum.y) || !std::isfinite(sum.z)) continue;
    triangles_.push_back({p[a], p[b] - p[a], p[c] - p[a]});
    centres.push_back((p[a] + p[b] + p[c]) / 3.0f);
  }
  if (triangles_.empty()) return;
  // An estimate, not a bound: 20 triangles reserve 12 nodes but make 15, so nodes_ can still
  // reallocate while the tree is built.
  nodes_.reserve(2 * triangles_.size() / kLeafTriangles + 2);
  build(0, static_cast<std::uint32_t>(triangles_.size()), centres);
}

std::uint32_t MeshShape::build(std::uint32_t first, std::uint32_t count,
                               std::vector<Vec3>& centres) {
  // The node takes its place before its children, which puts the root at 0, where raycast starts.
  // It is addressed by index throughout, since a reference would dangle once the recursion grows
  // nodes_.
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({});
  Vec3 lo = triangles_[first].a, hi = lo, clo = centres[first], chi = clo;
  for (std::uint32_t i = first; i < first + count; ++i) {
    const Triangle& t = triangles_[i];
    const Vec3 b = t.a + t.e1, c = t.a + t.e2;
    lo = minOf(lo, minOf(t.a, minOf(b, c)));
    hi = maxOf(hi, maxOf(t.a, maxOf(b, c)));
    clo = minOf(clo, centres[i]);
    chi = maxOf(chi, centres[i]);
  }
  nodes_[index].min = lo;
  nodes_[index].max = hi;
  const Vec3 extent = chi - clo;
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
  // When all centres coincide no axis can separate them, so such a leaf may hold more than
  // kLeafTriangles.
  if (count <= kLeafTriangles || axisOf(extent, axis) <= 0) {
    nodes_[index].first = first;
    nodes_[index].count = count;
    return index;
  }
  // Split at the median centre along the longest axis.
  const std::uint32_t half = count / 2;
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = first + i;
  // Only the halves matter, not the order within them. With 10 triangles the split gives 5 and 5,
  // then each 5 gives leaves of 2 and 3.
  std::nth_element(order.begin(), order.begin() + half, order.end(), [&](auto x, auto y) {
    return axisOf(centres[x], axis) < axisOf(centres[y], axis);
  });
  std::vector<Triangle> tris(count);
  std::vector<Vec3> cs(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    tris[i] = triangles_[order[i]];
    cs[i] = centres[order[i]];
  }
  // Triangles and centres move together, because the deeper calls still look up a triangle's
  // centre by its index.
  std::copy(tris.begin(), tris.end(), triangles_.begin() + first);
  std::copy(cs.begin(), cs.end(), centres.begin() + first);
  const std::uint32_t left = build(first, half, centres);
  const std::uint32_t right = build(first + half, count - half, centres);
  nodes_[index].first = left;
  nodes_[index].right = right;
  nodes_[index].count = 0;
  return index;
}

bool MeshShape::raycast(Vec3 origin, Vec3 direction, float maxT, float& tOut,
                        Vec3& normalOut) const {
  if (nodes_.empty()) return false;
  const Vec3 inverse{1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z};
  float best = maxT;
  bool hit = false;
  std::uint32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[stack[--top]];
    if (slabEntry(node.min, node.max, origin, inverse, best) > best) continue;
    if (node.count == 0) {
      // A median split halves the triangles, so 64 levels are never reached.
      if (top + 2 > 64) continue;
      stack[top++] = node.right;
      // Pushed last, so the left child is visited first.
      stack[top++] = node.first;
      continue;
    }
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
      // Möller–Trumbore, both sides.
      const Triangle& tri = triangles_[i];
      const Vec3 p = cross(direction, tri.e2);
      const float det = dot(tri.e1, p);
      // The ray runs parallel to the triangle's plane, or the triangle has no area. The absolute
      // value lets back faces, with a negative determinant, through.
      if (std::fabs(det) < 1e-12f) continue;
      const float invDet = 1.0f / det;
      const Vec3 s = origin - tri.a;
      const float u = dot(s, p) * invDet;
      if (u < 0 || u > 1) continue;
      const Vec3 q = cross(s, tri.e1);
      const float v = dot(direction, q) * invDet;
      if (v < 0 || u + v > 1) continue;
      const float t = dot(tri.e2, q) * invDet;
      if (t < 0 || t > best) continue;
      // From here on, boxes and triangles farther away than this hit are rejected.
      best = t;
      normalOut = cross(tri.e1, tri.e2);
      hit = true;
    }
  }
  if (hit) tOut = best;
  return hit;
}

void MeshCollider::setMesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  // Copies of this collider hold their own reference and keep the old tree.
  shape_.reset();
}

const MeshShape* MeshCollider::shape() const {
  // Checked on every call, before the cached tree is used, so a mesh released after the tree was
  // built is no longer hit.
  if (!mesh_ || mesh_->released() || mesh_->indices.empty()) return nullptr;
  if (!shape_) shape_ = std::make_shared<const MeshShape>(*mesh_);
  return shape_.get();
}

}  // namespace engine
