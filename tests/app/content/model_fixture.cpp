/*
 * Builds a model and its bundle in memory from a scale, board names and settings text. standBundle
 * joins the two halves: standGlb gives the binary model, the settings text becomes bytes, and
 * zipOf packs both in that order. The halves meet only by node name: the settings from
 * allBehaviours name Stand and Logo1 to Logo4, so renamed boards no longer match them.
 */
#include "tests/app/content/model_fixture.h"

#include "tests/support/gltf_builder.h"

namespace contenttest {

std::vector<std::uint8_t> standGlb(float scale, const std::vector<std::string>& boards) {
  testsupport::GltfBuilder gltf;
  const int wood = gltf.addMaterial({0.6f, 0.4f, 0.2f, 1});
  const int boardMesh = gltf.addBox("board", {0.3f, 0.3f, 0.05f}, wood);
  const int baseMesh = gltf.addBox("base", {1.6f, 0.2f, 0.4f}, wood);

  // The model's root (renamed "Model" when shown) holds the stand, which the settings name.
  const int root = gltf.addNode("StandRoot");
  gltf.scale(root, {scale, scale, scale});
  const int stand = gltf.addNode("Stand", root);
  const int base = gltf.addNode("Base", stand);
  gltf.mesh(base, baseMesh).translation(base, {0, -0.4f, 0});
  // The clip names must equal those given to addAnimation below.
  gltf.extras(
      stand,
      R"({"animator": {"parameter": "Value", "clips": {"1": "Nod1", "2": "Nod2", "3": "Nod3"}}})");
  const float xs[] = {-0.6f, -0.2f, 0.2f, 0.6f};
  // Kept in board order for the animations below. A translation key holds the whole position, so
  // each key repeats the board's x: the first board goes from (-0.6, 0, 0) to (-0.6, 0.1, 0) in
  // 0.5 seconds.
  std::vector<int> nodes;
  for (std::size_t i = 0; i < 4; ++i) {
    // at() throws when fewer than four names are given; names past the fourth are ignored.
    const int node = gltf.addNode(boards.at(i), stand);
    gltf.mesh(node, boardMesh).translation(node, {xs[i], 0, 0});
    gltf.extras(node,
                R"({"collider": {"type": "box", "center": [0, 0, 0], "size": [0.3, 0.3, 0.05]}})");
    nodes.push_back(node);
  }
  const int plain = gltf.addNode("Plain", stand);
  gltf.mesh(plain, boardMesh).translation(plain, {0, 0.5f, 0});
  // Boards 1 to 3 nod when their number is played.
  for (int i = 0; i < 3; ++i)
    gltf.addAnimation("Nod" + std::to_string(i + 1), {{.node = nodes[static_cast<std::size_t>(i)],
                                                       .path = "translation",
                                                       .times = {0, 0.5f},
                                                       .values = {xs[i], 0, 0, xs[i], 0.1f, 0}}});
  return gltf.glb();
}

std::string allBehaviours(const std::string& links, double zoomSpeed) {
  // links is pasted in unquoted, so it must itself be JSON text. to_string writes six decimals:
  // 0.05 becomes 0.050000.
  return R"({"zoomIsActive": true, "zoomSpeed": )" + std::to_string(zoomSpeed) +
         R"(, "rotateObjectWhitTouch": true, "touchRotateAxys": {"x": false, "y": true, "z": false},
  "clickAssetBundle": true, "clickThisObjectAndAnimate": {"collidersNames": ["Logo1", "Logo2", "Logo3"]},
  "openUrl": true, "urlToOpen": {"colliders": ["Logo4"], "url": )" +
         links + R"(}, "mainGameObject": "Stand"})";
}

std::vector<std::uint8_t> zipOf(const std::vector<BundleFile>& files) {
  std::vector<testsupport::ZipFileEntry> entries;
  for (const auto& f : files) entries.push_back({f.name, f.bytes});
  return testsupport::zipArchive(entries);
}

std::vector<std::uint8_t> standBundle(const std::string& settings, float scale,
                                      const std::vector<std::string>& boards) {
  return zipOf(
      {{"assets/stand.prefab.glb", standGlb(scale, boards)},
       {"assets/stand.json", std::vector<std::uint8_t>(settings.begin(), settings.end())}});
}

}  // namespace contenttest
