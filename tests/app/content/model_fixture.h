#pragma once
// Small model bundles built in code for the 3D content tests: a stand whose boards "Logo1" to
// "Logo4" carry box colliders, a part without a collider, an animator on the stand driven by
// "Value" (1 to 3 play their own clip), packed with its settings into a real zip bundle.
#include <cstdint>
#include <string>
#include <vector>

namespace contenttest {

struct BundleFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The stand model as a binary glTF: root "StandRoot" (local scale `scale`; the loaded copy's
// root is renamed "Model"), its child "Stand" with the animator, and under it "Logo1" … "Logo4"
// (boards of 0.3 units side by side at x = -0.6, -0.2, 0.2, 0.6, with box colliders) and
// "Plain" (no collider).
// `boards` renames the four boards (a test of other names: "Logo7", "logo2", "Logo21").
std::vector<std::uint8_t> standGlb(float scale = 1.0f, const std::vector<std::string>& boards = {
                                                           "Logo1", "Logo2", "Logo3", "Logo4"});

// Settings with all four behaviours on "Stand": zoom `zoomSpeed`, rotation about y, taps on
// "Logo1" … "Logo3", links on "Logo4" (entry 4 of `links`).
std::string allBehaviours(const std::string& links = R"(["", "", "", "https://fair.test/wines"])",
                          double zoomSpeed = 0.05);

// A zip archive of the files, in order.
std::vector<std::uint8_t> zipOf(const std::vector<BundleFile>& files);
// The usual model bundle: assets/stand.prefab.glb then assets/stand.json.
std::vector<std::uint8_t> standBundle(const std::string& settings = allBehaviours(),
                                      float scale = 1.0f,
                                      const std::vector<std::string>& boards = {"Logo1", "Logo2",
                                                                                "Logo3", "Logo4"});

inline std::string asText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace contenttest
