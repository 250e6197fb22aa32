/*
 * Builds a textured model in memory and packs it into zip archives. addModel fills the builder,
 * modelGlb encodes that once, and bundleOf wraps the same bytes with or without compression. Each
 * public result is a static made on first call, so callers fetch it before they start timing.
 */
#include "bench/engine/content/content_fixture.h"

#include <cmath>

#include "bench/support/photo_picture.h"
#include "engine/assets/image_encoding.h"
#include "tests/support/gltf_builder.h"

namespace contentbench {

namespace {

// A wavy sheet of kTriangles triangles, each with its own vertices.
void addModel(testsupport::GltfBuilder& b) {
  const auto jpeg = engine::encodeJpeg(fairbench::photoPicture(1024), 90);
  const int material = b.addMaterial({1, 1, 1, 1}, jpeg, "image/jpeg");
  std::vector<engine::Vec3> positions, normals;
  std::vector<engine::Vec2> uvs;
  std::vector<std::uint32_t> indices;
  // Two triangles per square: sqrt(25000) is 158.1, so side is 159 and the grid has room for
  // 50,562. The checks on made stop it at exactly 50,000, partway through a row.
  const int side = static_cast<int>(std::ceil(std::sqrt(kTriangles / 2.0)));
  // A little fixed-seed noise on every coordinate: scanned and sculpted models have no
  // repeating bytes for deflate to find, so the bundle stays about as large as the model.
  std::uint32_t seed = 12345;
  // The unsigned product wraps, which is well defined. The upper 24 bits fit a float exactly, so
  // results lie from -0.5 up to but not including 0.5.
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
  };
  // Each call draws new noise, so a corner shared by two triangles gets slightly different
  // coordinates in each.
  auto at = [&](int x, int y) {
    const float u = static_cast<float>(x) / side, v = static_cast<float>(y) / side;
    return engine::Vec3{u - 0.5f + 0.001f * noise(), v - 0.5f + 0.001f * noise(),
                        0.05f * std::sin(u * 20) * std::cos(v * 20) + 0.001f * noise()};
  };
  int made = 0;
  for (int y = 0; y < side && made < kTriangles; ++y)
    for (int x = 0; x < side && made < kTriangles; ++x)
      for (int half = 0; half < 2 && made < kTriangles; ++half, ++made) {
        const engine::Vec3 corners[2][3] = {{at(x, y), at(x + 1, y), at(x + 1, y + 1)},
                                            {at(x, y), at(x + 1, y + 1), at(x, y + 1)}};
        for (const engine::Vec3& p : corners[half]) {
          indices.push_back(static_cast<std::uint32_t>(positions.size()));
          positions.push_back(p);
          const float nx = 0.1f * noise(), ny = 0.1f * noise();
          // nx and ny stay within 0.05 of zero, so the root is taken of at least 0.995 and the
          // normal has unit length.
          normals.push_back({nx, ny, std::sqrt(1 - nx * nx - ny * ny)});
          // Undoes the centring and flips v: the edge at y = -0.5 gets v = 1, the one at 0.5 gets
          // 0.
          uvs.push_back({p.x + 0.5f, 0.5f - p.y});
        }
      }
  const int mesh = b.addMesh("sheet", positions, normals, uvs, indices, material);
  const int root = b.addNode("Model");
  b.extras(root, R"({"animator": {"parameter": "Value", "clips": {}}})");
  const int part = b.addNode("Sheet", root);
  b.mesh(part, mesh).extras(part, R"({"collider": {"type": "box", "size": [1, 1, 0.1]}})");
}

std::vector<std::uint8_t> bundleOf(bool compress) {
  return testsupport::zipArchive(
      {{"assets/model.prefab.glb", modelGlb(), compress},
       {"assets/model.json", testsupport::bytesOf(R"({"zoomIsActive": false})")}});
}

}  // namespace

const std::vector<std::uint8_t>& modelGlb() {
  static const auto glb = [] {
    testsupport::GltfBuilder b;
    addModel(b);
    return b.glb();
  }();
  return glb;
}

const std::vector<std::uint8_t>& modelBundle() {
  static const auto bytes = bundleOf(true);
  return bytes;
}

const std::vector<std::uint8_t>& storedModelBundle() {
  static const auto bytes = bundleOf(false);
  return bytes;
}

}  // namespace contentbench
