#pragma once
// The content the 3D benchmarks work on, built in code: a textured model of 50,000 triangles
// (every triangle with its own three vertices, as exporters write flat-shaded or UV-split
// meshes) with a 1024 × 1024 photo-like JPEG texture, as a .glb and as a zip bundle of about
// 5 MB with a settings asset beside it.
#include <cstdint>
#include <vector>

namespace contentbench {

constexpr int kTriangles = 50000;

const std::vector<std::uint8_t>& modelGlb();
// The bundle: "assets/model.prefab.glb" (deflated, as zip tools write by default) and
// "assets/model.json".
const std::vector<std::uint8_t>& modelBundle();
// The same with the .glb stored uncompressed, as fair-bundle writes it.
const std::vector<std::uint8_t>& storedModelBundle();

}  // namespace contentbench
