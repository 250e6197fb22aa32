/*
 * Builds zip archives and glTF models in memory, damages some of them, and checks what loading
 * makes of the result. Data runs from GltfBuilder through zipArchive into
 * AssetBundle::loadFromMemory, then through loadModelAsset or loadAsset, and for models on to
 * instantiate, which puts a copy into a scene. An archive that is refused gives its reason through
 * the error argument, while an entry that fails to load gives it through lastError. The tests also
 * follow how long assets live once a bundle is unloaded or its assets fall out of use.
 */
#include "engine/assets/asset_bundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <random>

#include "engine/anim/animator.h"
#include "engine/assets/image_encoding.h"
#include "engine/assets/model_asset.h"
#include "engine/core/engine.h"
#include "engine/math/quaternion.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/box_collider.h"
#include "engine/render/mesh_renderer.h"
#include "tests/support/gltf_builder.h"

using namespace engine;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::bytesOf;
using testsupport::GltfBuilder;
using testsupport::zipArchive;

namespace {

// The picture is 4 wide and 2 high, so a test can recognise it by its width after it has gone
// through the PNG, the model and the archive.
std::vector<std::uint8_t> redPng() {
  auto t = Texture::create(4, 2);
  t->fill({255, 0, 0, 255});
  return encodePng(*t);
}

// A small model: "Robot" (scale 2) with a textured box "Body" (box collider) and a sphere
// "Head" child, an animator on the root, one animation moving "Head".
GltfBuilder robot() {
  // Nodes are numbered in the order they are added: Robot 0, Body 1, Head 2. Tests rely on this,
  // reaching Body as child 0 and Head as child 1 of the copy, and changing the extras of node 1.
  GltfBuilder b;
  const int material = b.addMaterial({0.5f, 1, 1, 1}, redPng());
  const int box = b.addBox("BodyMesh", {1, 2, 1}, material);
  const int root = b.addNode("Robot");
  b.scale(root, {2, 2, 2}).extras(root, R"({"animator": {"parameter": "Value",
      "clips": {"1": "Nod"}}})");
  const int body = b.addNode("Body", root);
  b.mesh(body, box).extras(body, R"({"collider": {"type": "box", "size": [1, 2, 1]}})");
  const int head = b.addNode("Head", root);
  b.translation(head, {0, 1.5f, 0})
      .extras(head, R"({"collider": {"type": "sphere", "center": [0, 0, 0], "radius": 0.4}})");
  // The values are one flat list with three numbers per key: y is 1.5 at 0 s and 2.5 at 1 s. The
  // first key equals the node's own translation, so starting the clip causes no jump.
  b.addAnimation("Nod", {{head, "translation", {0, 1}, {0, 1.5f, 0, 0, 2.5f, 0}}});
  return b;
}

}  // namespace

TEST(AssetBundle, ListsEntriesInArchiveOrderAndLoadsTextAndModels) {
  // The false on the last entry stores it without compression, so the archive mixes deflated and
  // stored entries.
  const auto zip = zipArchive({{"assets/robot.prefab.glb", robot().glb()},
                               {"assets/robot.json", bytesOf(R"({"zoomIsActive": true})")},
                               {"readme.txt", bytesOf("hello"), false}});
  std::string error;
  auto bundle = AssetBundle::loadFromMemory(zip, &error);
  ASSERT_TRUE(bundle) << error;
  EXPECT_THAT(bundle->getAllAssetNames(),
              ElementsAre("assets/robot.prefab.glb", "assets/robot.json", "readme.txt"));
  auto text = bundle->loadTextAsset("assets/robot.json");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), R"({"zoomIsActive": true})");
  EXPECT_FALSE(bundle->loadModelAsset("assets/robot.json"));
  auto model = bundle->loadModelAsset("assets/robot.prefab.glb");
  ASSERT_TRUE(model) << bundle->lastError();
  // Both calls must return the same pointer, so the general and the model-specific load share one
  // loaded object.
  EXPECT_EQ(bundle->loadAsset("assets/robot.prefab.glb"), model);  // loaded once

  Engine engine;
  engine.registerScene(0, "s", [](Scene&) {});
  Scene& scene = engine.loadSceneNow(0);
  GameObject& container = scene.createObject("container");
  container.localPosition = {5, 0, 0};
  GameObject& copy = model->instantiate(scene, &container);
  EXPECT_EQ(copy.name(), "Robot");
  EXPECT_EQ(copy.parent(), &container);
  EXPECT_EQ(copy.localScale, (Vec3{2, 2, 2}));
  ASSERT_EQ(copy.childCount(), 2u);
  auto* renderer = copy.child(0).getComponent<MeshRenderer>();
  ASSERT_TRUE(renderer);
  ASSERT_TRUE(renderer->mesh());
  EXPECT_EQ(renderer->meshName, "BodyMesh");
  // A box has six faces of two triangles each.
  EXPECT_EQ(renderer->mesh()->triangleCount(), 12u);
  ASSERT_EQ(renderer->materials().size(), 1u);
  ASSERT_TRUE(renderer->materials()[0]->mainTexture());
  EXPECT_EQ(renderer->materials()[0]->mainTexture()->width(), 4);
  EXPECT_EQ(renderer->materials()[0]->color().r, 0.5f);
  EXPECT_TRUE(copy.child(0).getComponent<BoxCollider>());
  auto* sphere = copy.child(1).getComponent<SphereCollider>();
  ASSERT_TRUE(sphere);
  EXPECT_FLOAT_EQ(sphere->radius, 0.4f);
  auto* animator = copy.getComponent<Animator>();
  ASSERT_TRUE(animator);
  EXPECT_TRUE(animator->hasParameter("Value"));

  // The model pointer is still held here, yet the renderer loses its mesh: unloading with true
  // takes the contents away from living objects instead of waiting for their last owner. The
  // bundle then serves no entry at all.
  bundle->unload(true);
  EXPECT_FALSE(renderer->mesh());
  EXPECT_FALSE(bundle->loadAsset("assets/robot.json"));
}

namespace {

// Replaces every occurrence of `from` by `to` (same length) in the bytes: a zip keeps each name
// in its local header and in the central directory.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, const std::string& from,
                                  const std::string& to) {
  // Equal lengths keep every offset and length field in the archive right. A zip checksum covers
  // an entry's contents and not its name, so a renamed entry differs in nothing but its name.
  EXPECT_EQ(from.size(), to.size());
  // The bound is written as a sum because subtracting the unsigned sizes would wrap round when
  // from is longer than bytes.
  for (std::size_t i = 0; i + from.size() <= bytes.size(); ++i)
    if (std::equal(from.begin(), from.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i)))
      std::copy(to.begin(), to.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
  return bytes;
}

// Writes the value with its lowest byte first, as zip headers hold it: 300 << 20 is 0x12C00000 and
// becomes 00 00 C0 12. The caller must make sure that four bytes exist at the position.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Declares `size` uncompressed bytes for every entry, in local headers and the central directory.
std::vector<std::uint8_t> declaringSize(std::vector<std::uint8_t> b, std::uint32_t size) {
  // 46 bytes is the fixed part of a central directory record, so both writes stay in range. Local
  // headers are not missed by this bound, since at least one such record follows them.
  for (std::size_t i = 0; i + 46 <= b.size(); ++i) {
    // The uncompressed size sits 22 bytes into a local header and 24 bytes into a central record.
    // Both must change together so that the two agree; the compressed size and the data stay as
    // they were.
    if (b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == 3 && b[i + 3] == 4) put32(b, i + 22, size);
    if (b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == 1 && b[i + 3] == 2) put32(b, i + 24, size);
  }
  return b;
}

std::string bundleError(const std::vector<std::uint8_t>& bytes) {
  std::string error;
  auto bundle = AssetBundle::loadFromMemory(bytes, &error);
  EXPECT_FALSE(bundle);
  return error;
}

}  // namespace

TEST(AssetBundle, DataThatFailsTheArchiveChecksFormsNoBundle) {
  // The name "assets/a.json" has 13 bytes, and each replacement for it below has 13 as well, as
  // patched demands.
  const auto good = zipArchive({{"assets/a.json", bytesOf("{}")}, {"b.txt", bytesOf("bb")}});
  const std::vector<std::uint8_t> zeros(2 << 20, 0);  // 2 MiB that deflate to about 2 KiB
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  // Each case needs its own reason text where the loader gives one, so a refusal for another cause
  // fails the test. The NUL name is built with an explicit length because a plain literal would
  // end at its zero byte. Two entries of the same name come from renaming the second one in a
  // finished archive.
  const Case cases[] = {
      {"not a zip", bytesOf("just some text, no archive"), "does not form a bundle"},
      {"no bytes", {}, "does not form a bundle"},
      {"truncated",
       {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)},
       "does not form a bundle"},
      {"parent folder", patched(good, "assets/a.json", "../../a.json0"), "leaves its folder"},
      {"parent in the middle", patched(good, "assets/a.json", "assets/../aaa"),
       "leaves its folder"},
      {"absolute", patched(good, "assets/a.json", "/assets/a.jso"), "is absolute"},
      {"backslash", patched(good, "assets/a.json", "assets\\a.json"), "backslash"},
      {"NUL", patched(good, "assets/a.json", std::string("assets/a\0json", 13)), "control"},
      {"control character", patched(good, "assets/a.json", "assets/a\x01json"), "control"},
      {"dot piece", patched(good, "assets/a.json", "assets/./a.js"), "\".\" piece"},
      {"same name twice",
       patched(zipArchive({{"a.txt", bytesOf("1")}, {"b.txt", bytesOf("2")}}), "b.txt", "a.txt"),
       "does not form a bundle"},
      {"over 256 MiB declared", declaringSize(good, 300u << 20), "over the limit"},
      {"zip bomb", zipArchive({{"bomb.bin", zeros}}), "expands more than 100:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(bundleError(c.bytes), HasSubstr(c.reason));
  }
  // Stored whole, the same zeros are fine; folder entries are no assets.
  auto bundle = AssetBundle::loadFromMemory(
      zipArchive({{"assets/", {}, false}, {"assets/zeros.bin", zeros, false}}));
  // Stored data takes as many bytes as it yields, a ratio of 1:1, so the expansion check accepts
  // the same 2 MiB that it refused when deflated.
  ASSERT_TRUE(bundle);
  EXPECT_THAT(bundle->getAllAssetNames(), ElementsAre("assets/zeros.bin"));
  EXPECT_EQ(bundle->loadTextAsset("assets/zeros.bin")->text().size(), zeros.size());
}

TEST(AssetBundle, AnEntryThatDoesNotReadBackFailsItsLoad) {
  // A flipped byte inside stored data: the archive opens, the entry fails its checksum.
  auto bytes = zipArchive({{"a.txt", bytesOf("hello, bundle"), false}});
  // This works because the entry is stored: its text stands unchanged in the archive. The checksum
  // in the headers still belongs to the old text.
  bytes = patched(bytes, "hello, bundle", "hello, bungle");
  auto bundle = AssetBundle::loadFromMemory(bytes);
  ASSERT_TRUE(bundle);
  EXPECT_FALSE(bundle->loadAsset("a.txt"));
  EXPECT_THAT(bundle->lastError(), HasSubstr("\"a.txt\""));
  EXPECT_FALSE(bundle->loadAsset("missing.txt"));
  EXPECT_THAT(bundle->lastError(), HasSubstr("not in the bundle"));

  // A deflated entry inflates to exactly its declared size or fails.
  std::string text;
  // The text is 200 times 14 bytes, so 2800 in all. The declared sizes of 100 and 5000 lie on
  // either side of it, one for each direction of the mismatch.
  for (int i = 0; i < 200; ++i) text += "hello, bundle ";
  const auto deflated = zipArchive({{"a.txt", bytesOf(text)}});
  for (const auto& [declared, reason] :
       {std::pair<std::uint32_t, const char*>{100, "longer than its declared size"},
        {5000, "shorter than its declared size"}}) {
    auto lying = AssetBundle::loadFromMemory(declaringSize(deflated, declared));
    // The false size does not keep the bundle from forming. It comes to light when the entry is
    // inflated, so the reason is read from lastError.
    ASSERT_TRUE(lying);
    EXPECT_FALSE(lying->loadAsset("a.txt"));
    EXPECT_THAT(lying->lastError(), HasSubstr(reason));
  }
  auto honest = AssetBundle::loadFromMemory(deflated);
  ASSERT_TRUE(honest);
  EXPECT_EQ(honest->loadTextAsset("a.txt")->text(), text);
}

namespace {

// The reason a bundle holding `glb` as "assets/m.glb" (and `others`) fails to load its model.
std::string modelError(const std::vector<std::uint8_t>& glb,
                       std::vector<testsupport::ZipFileEntry> others = {}) {
  others.insert(others.begin(), {"assets/m.glb", glb});
  auto bundle = AssetBundle::loadFromMemory(zipArchive(others));
  // Returned as text so that the caller's comparison fails and shows it, instead of the next line
  // using a null bundle.
  if (!bundle) return "no bundle";
  EXPECT_FALSE(bundle->loadModelAsset("assets/m.glb"));
  return bundle->lastError();
}

// One box node; `edit` breaks something in the document.
std::vector<std::uint8_t> boxGlb(const std::function<void(GltfBuilder&)>& edit) {
  // The box is node 0 and mesh 0 of the document, and the edits address it by those numbers. The
  // edit runs before glb() turns the document into bytes, so it may change the JSON and add data.
  GltfBuilder b;
  b.mesh(b.addNode("Box"), b.addBox("box"));
  edit(b);
  return b.glb();
}

}  // namespace

TEST(ModelAsset, ModelsThatFailTheirChecksAreFailedLoads) {
  // The file really exists and holds the ten bytes that externalBuffer declares. A loader that
  // opened paths on disk would therefore succeed, and only the check of the path makes the load
  // fail.
  const std::string secret = testing::TempDir() + "/secret.bin";
  { std::ofstream(secret) << "0123456789"; }
  // Adds a further buffer that nothing in the model uses, so buffers are checked even when no view
  // refers to them. The inner lambda copies uri because it runs after this call has returned.
  auto externalBuffer = [](std::string uri) {
    return [uri](GltfBuilder& b) {
      b.json()["buffers"].push_back({{"uri", uri}, {"byteLength", 10}});
    };
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> glb;
    const char* reason;
  };
  // In each model one thing is wrong, and the reason must name it. The file URL gets no treatment
  // of its own: it is read as a path, and its consecutive slashes leave an empty piece.
  const Case cases[] = {
      {"not a glTF binary", bytesOf("plain text"), "not a glTF binary"},
      {"buffer above its folder", boxGlb(externalBuffer("../../etc/passwd")), "leaves its folder"},
      {"buffer at an absolute path", boxGlb(externalBuffer(secret)), "is absolute"},
      {"buffer as a file URL", boxGlb(externalBuffer("file:///etc/passwd")), "empty piece"},
      {"buffer missing from the bundle", boxGlb(externalBuffer("missing.bin")),
       "not in the bundle"},
      {"image outside the bundle", boxGlb([&](GltfBuilder& b) {
         b.json()["images"].push_back({{"uri", secret}});
       }),
       "is absolute"},
      {"image that does not decode", boxGlb([](GltfBuilder& b) {
         b.addMaterial({1, 1, 1, 1}, bytesOf("not a picture at all"));
       }),
       "does not decode"},
      {"image view beyond its buffer", boxGlb([](GltfBuilder& b) {
         b.addMaterial({1, 1, 1, 1}, redPng());
         // The last buffer view is the one just added for the picture. A length of 1 MiB reaches
         // far past the end of the small buffer.
         b.json()["bufferViews"].back()["byteLength"] = 1 << 20;
       }),
       "lies outside its buffer"},
      {"empty buffer",
       GltfBuilder::glbOf(R"({"asset": {"version": "2.0"},
          "buffers": [{"byteLength": 0}]})",
                          {0, 0, 0, 0}),
       "not a glTF binary"},
      {"accessor that does not exist", boxGlb([](GltfBuilder& b) {
         b.json()["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 99;
       }),
       "does not exist"},
      {"accessor beyond its view",
       boxGlb([](GltfBuilder& b) { b.json()["accessors"][0]["count"] = 100000; }), "outside"},
      {"index beyond the vertices", boxGlb([](GltfBuilder& b) {
         // Three 32-bit indices make the 12 bytes of the view, and 5125 is glTF's code for
         // unsigned 32-bit integers. The accessor itself is valid; only the value 99 is beyond the
         // box's vertices.
         const std::vector<std::uint32_t> bad{0, 1, 99};
         const int view = b.addBufferView(bad.data(), 12);
         b.json()["meshes"][0]["primitives"][0]["indices"] = b.addAccessor(view, 5125, 3, "SCALAR");
       }),
       "holds the index 99"},
      {"node cycle", boxGlb([](GltfBuilder& b) {
         // The child already hangs under node 0, so listing node 0 among its children closes a
         // loop that a plain recursive walk would never leave.
         const int child = b.addNode("Child", 0);
         b.json()["nodes"][child]["children"].push_back(0);
       }),
       "appears twice"},
      {"node with two parents", boxGlb([](GltfBuilder& b) {
         // There is no loop here: C is reached once through A and once directly from node 0. A
         // node may have only one parent, so this gives the same reason as the cycle.
         const int a = b.addNode("A", 0);
         const int c = b.addNode("C", a);
         b.json()["nodes"][0]["children"].push_back(c);
       }),
       "appears twice"},
      {"child that does not exist",
       boxGlb([](GltfBuilder& b) { b.json()["nodes"][0]["children"].push_back(42); }),
       "node 42 does not exist"},
      {"mesh collider without a mesh", boxGlb([](GltfBuilder& b) {
         b.extras(b.addNode("Empty", 0), R"({"collider": {"type": "mesh"}})");
       }),
       "without a mesh"},
      {"unknown collider type",
       boxGlb([](GltfBuilder& b) { b.extras(0, R"({"collider": {"type": "cone"}})"); }),
       "unknown type \"cone\""},
      {"box size that is no vector", boxGlb([](GltfBuilder& b) {
         b.extras(0, R"({"collider": {"type": "box", "size": [1, 2]}})");
       }),
       "\"size\""},
      {"clip of no animation", boxGlb([](GltfBuilder& b) {
         // The document has no animations, so the name leads nowhere.
         b.extras(0, R"({"animator": {"parameter": "Value", "clips": {"1": "Dance"}}})");
       }),
       "\"Dance\""},
      {"clip key that is no integer", boxGlb([](GltfBuilder& b) {
         // The animation exists this time, so the key "one" is the only thing left to refuse.
         b.addAnimation("Dance", {{0, "scale", {0, 1}, {1, 1, 1, 2, 2, 2}}});
         b.extras(0, R"({"animator": {"parameter": "Value", "clips": {"one": "Dance"}}})");
       }),
       "not an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(modelError(c.glb), HasSubstr(c.reason));
  }
}

TEST(ModelAsset, DataUriBuffersAreDecodedWithinTheModelsOwnSize) {
  // The box's bytes as a base64 data: URI instead of the binary chunk. A data: URI can never
  // decode to more than its model entry, which the bundle limits to 256 MiB.
  GltfBuilder b;
  b.mesh(b.addNode("Box"), b.addBox("box"));
  const auto bin = b.bin();
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  // Every three bytes become four digits of six bits, and a short last group is filled with zero
  // bits and marked by "=". The two bytes 4D 61 give n = 4D6100 and so "TWE="; a single byte would
  // end in "==".
  for (std::size_t i = 0; i < bin.size(); i += 3) {
    const std::uint32_t n = bin[i] << 16 | (i + 1 < bin.size() ? bin[i + 1] << 8 : 0) |
                            (i + 2 < bin.size() ? bin[i + 2] : 0);
    base64 += digits[n >> 18 & 63];
    base64 += digits[n >> 12 & 63];
    base64 += i + 1 < bin.size() ? digits[n >> 6 & 63] : '=';
    base64 += i + 2 < bin.size() ? digits[n & 63] : '=';
  }
  // Replaces the description of buffer 0, so the box's views now read from the URI. The glb is
  // then built with an empty binary part, which leaves the URI as the only source of the bytes.
  b.json()["buffers"][0] = {{"uri", "data:application/octet-stream;base64," + base64},
                            {"byteLength", bin.size()}};
  auto bundle =
      AssetBundle::loadFromMemory(zipArchive({{"m.glb", GltfBuilder::glbOf(b.json().dump(), {})}}));
  ASSERT_TRUE(bundle);
  auto model = bundle->loadModelAsset("m.glb");
  ASSERT_TRUE(model) << bundle->lastError();
  EXPECT_EQ(model->meshes().at(0)->triangleCount(), 12u);
}

TEST(ModelAsset, TheNameDecidesWhatIsAModel) {
  // Only entries named ".glb" are models: glTF bytes under another name are a text asset.
  auto bundle = AssetBundle::loadFromMemory(zipArchive(
      {{"assets/robot.prefab", robot().glb()}, {"assets/robot.PREFAB.GLB", robot().glb()}}));
  ASSERT_TRUE(bundle);
  EXPECT_FALSE(bundle->loadModelAsset("assets/robot.prefab"));
  EXPECT_THAT(bundle->lastError(), HasSubstr("not a model asset"));
  // The refusal concerns only the typed call: the same entry still loads through loadAsset, as
  // text.
  EXPECT_TRUE(std::dynamic_pointer_cast<TextAsset>(bundle->loadAsset("assets/robot.prefab")));
  EXPECT_TRUE(bundle->loadModelAsset("assets/robot.PREFAB.GLB"));  // any case
}

TEST(ModelAsset, ExternalFilesResolveToEntriesOfTheSameBundle) {
  // The box's positions moved to "assets/bin/box.bin", referenced from "assets/m.glb".
  GltfBuilder b;
  b.mesh(b.addNode("Box"), b.addBox("box"));
  const auto bin = b.bin();
  // The path counts from the model's own folder, so "bin/box.bin" in "assets/m.glb" means the
  // entry "assets/bin/box.bin".
  b.json()["buffers"][0] = {{"uri", "bin/box.bin"}, {"byteLength", bin.size()}};
  const auto glb = GltfBuilder::glbOf(b.json().dump(), {});
  auto bundle =
      AssetBundle::loadFromMemory(zipArchive({{"assets/m.glb", glb}, {"assets/bin/box.bin", bin}}));
  ASSERT_TRUE(bundle);
  auto model = bundle->loadModelAsset("assets/m.glb");
  ASSERT_TRUE(model) << bundle->lastError();
  EXPECT_EQ(model->meshes().at(0)->triangleCount(), 12u);
}

TEST(ModelAsset, NodeTransformsPrimitivesAndSeveralRoots) {
  GltfBuilder b;
  const int red = b.addMaterial({1, 0, 0, 1});
  const int blue = b.addMaterial({0, 0, 1, 1});
  const int mesh =
      b.addMesh("two parts", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {0, 1, 2}, red);
  // The order 0, 2, 1 winds this triangle the other way round from the first one, so its computed
  // normal points to -z while the first points to +z.
  b.addPrimitive(mesh, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {0, 2, 1}, blue);
  const int a = b.addNode("A");
  // Column-major: scale 2, then a quarter turn about Z, then a move to (1, 2, 3).
  b.matrix(a, {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}).mesh(a, mesh);
  b.translation(b.addNode("B"), {0, 0, -1});
  auto bundle = AssetBundle::loadFromMemory(zipArchive({{"models/pair.prefab.glb", b.glb()}}));
  ASSERT_TRUE(bundle);
  auto model = bundle->loadModelAsset("models/pair.prefab.glb");
  ASSERT_TRUE(model) << bundle->lastError();

  Engine engine;
  engine.registerScene(0, "s", [](Scene&) {});
  Scene& scene = engine.loadSceneNow(0);
  // The name of the root comes from "models/pair.prefab.glb" without the folder and without both
  // endings.
  GameObject& root = model->instantiate(scene);
  EXPECT_EQ(root.name(), "pair");  // two roots: a root named after the file
  ASSERT_EQ(root.childCount(), 2u);
  GameObject& first = root.child(0);
  EXPECT_EQ(first.localPosition, (Vec3{1, 2, 3}));
  // The matrix must be taken apart again: its first column (0, 2, 0) has length 2, which is the
  // scale, and points along y, which is x turned by 90 degrees about Z.
  EXPECT_NEAR(first.localEulerAngles.z, 90, 1e-3f);
  EXPECT_NEAR(first.localScale.x, 2, 1e-5f);
  EXPECT_EQ(root.child(1).localPosition, (Vec3{0, 0, -1}));
  auto* renderer = first.getComponent<MeshRenderer>();
  ASSERT_TRUE(renderer);
  const auto drawn = renderer->mesh();
  ASSERT_TRUE(drawn);
  // Each primitive becomes a part of one shared mesh. The first takes vertices 0 to 2 and indices
  // 0 to 2, so the second begins at 3 in both lists and its own index 0 is stored as 0 + 3 = 3.
  ASSERT_EQ(drawn->subMeshes.size(), 2u);
  EXPECT_EQ(drawn->subMeshes[1].firstIndex, 3u);
  EXPECT_EQ(drawn->indices[3], 3u);  // the second primitive's indices follow its vertices
  EXPECT_EQ(renderer->materialFor(1)->color().b, 1.0f);
  ASSERT_EQ(drawn->normals.size(), 6u);  // made from the triangles when the file has none
  EXPECT_NEAR(drawn->normals[0].z, 1, 1e-5f);
  EXPECT_NEAR(drawn->normals[3].z, -1, 1e-5f);
}

TEST(ModelAsset, DeclaredCollidersAndAnimatorWorkOnTheCopy) {
  auto bundle = AssetBundle::loadFromMemory(zipArchive({{"robot.prefab.glb", robot().glb()}}));
  ASSERT_TRUE(bundle);
  auto model = bundle->loadModelAsset("robot.prefab.glb");
  ASSERT_TRUE(model);
  Engine engine;
  engine.registerScene(0, "s", [](Scene&) {});
  Scene& scene = engine.loadSceneNow(0);
  GameObject& copy = model->instantiate(scene);
  auto* animator = copy.getComponent<Animator>();
  ASSERT_TRUE(animator);
  animator->setInteger("Value", 1);
  animator->advance(0.5f);
  EXPECT_FLOAT_EQ(copy.child(1).localPosition.y, 2.0f);  // "Nod" halfway from 1.5 to 2.5
  EXPECT_FALSE(copy.child(1).getComponent<Animator>());  // a node without extras has none
  EXPECT_FALSE(copy.child(1).getComponent<BoxCollider>());

  // Unloading with the loaded objects: the copy keeps its objects but draws, hits and plays
  // nothing; the memory goes.
  const auto texture = std::weak_ptr<Texture>(model->textures().at(0));
  auto* renderer = copy.child(0).getComponent<MeshRenderer>();
  bundle->unload(true);
  model.reset();
  EXPECT_TRUE(texture.expired());
  EXPECT_FALSE(renderer->mesh());
  EXPECT_FALSE(renderer->materials().at(0)->mainTexture());
  // The clip stopped halfway, and setting 1 again would not restart a playing clip, so the value
  // passes through 0 first. With its data still there, the clip would move the head to 2.5 after
  // one second; released, it leaves it at 2.0.
  animator->setInteger("Value", 0);
  animator->setInteger("Value", 1);
  animator->advance(1);
  EXPECT_FLOAT_EQ(copy.child(1).localPosition.y, 2.0f);
}

TEST(ModelAsset, UnloadingWithoutTheLoadedObjectsKeepsModelsDrawing) {
  auto bundle = AssetBundle::loadFromMemory(zipArchive({{"robot.prefab.glb", robot().glb()}}));
  auto model = bundle->loadModelAsset("robot.prefab.glb");
  ASSERT_TRUE(model);
  Engine engine;
  engine.registerScene(0, "s", [](Scene&) {});
  GameObject& copy = model->instantiate(engine.loadSceneNow(0));
  // With false, the loaded objects stay whole and the copy goes on drawing, but the bundle itself
  // is closed even for a model it had loaded before.
  bundle->unload(false);
  EXPECT_TRUE(copy.child(0).getComponent<MeshRenderer>()->mesh());
  EXPECT_FALSE(bundle->loadModelAsset("robot.prefab.glb"));
}

TEST(ModelAsset, DamagedModelsLoadOrFailWithAReasonButNeverCrash) {
  // Byte flips anywhere in a textured, animated model with a mesh collider, and changed numbers
  // in its JSON (indices, offsets, lengths, counts): each load gives a model or a reason.
  GltfBuilder b = robot();
  // Node 1 is Body, which has a mesh. Its box collider gives way to a mesh collider so that this
  // kind of collider meets damaged data too.
  b.extras(1, R"({"collider": {"type": "mesh"}})");
  const auto glb = b.glb();
  const std::string json = b.json().dump();
  // A fixed seed makes each run damage the same bytes, so a failing round can be repeated.
  std::mt19937 random(20261224);
  Engine engine;
  engine.registerScene(0, "s", [](Scene&) {});
  Scene& scene = engine.loadSceneNow(0);
  int loaded = 0;
  for (int i = 0; i < 2000; ++i) {
    std::vector<std::uint8_t> damaged;
    // Odd rounds overwrite one to four bytes anywhere in the file, headers included. Even rounds
    // change only digits of the JSON and wrap it afresh with correct lengths, so the damage gets
    // past the container checks to the code that uses the numbers.
    if (i % 2) {
      damaged = glb;
      for (unsigned f = 0; f < 1 + random() % 4; ++f)
        damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    } else {
      std::string text = json;
      // A position that holds no digit is left alone, so some rounds change little or nothing. The
      // eleventh character is a minus sign, which can make numbers negative or break the JSON.
      for (unsigned f = 0; f < 1 + random() % 3; ++f)
        if (const std::size_t at = random() % text.size(); std::isdigit(text[at]))
          text[at] = "0123456789-"[random() % 11];
      damaged = GltfBuilder::glbOf(text, b.bin());
    }
    auto bundle = AssetBundle::loadFromMemory(zipArchive({{"m.glb", damaged, false}}));
    // The damage was done before zipping, so the archive and its checksum are valid and only the
    // model may fail.
    ASSERT_TRUE(bundle);
    if (auto model = bundle->loadModelAsset("m.glb")) {
      ++loaded;
      // Building a copy puts the damaged data to use beyond the parsing. It is removed within the
      // round, so the scene does not grow over the 2000 rounds.
      scene.destroy(model->instantiate(scene));
      scene.runDestruction();
    } else {
      ASSERT_FALSE(bundle->lastError().empty());
    }
  }
  EXPECT_GT(loaded, 0);  // some damage leaves a usable model (a changed colour, a moved node)
}

TEST(AssetBundle, UnusedAssetsAreLetGoAndReadAgainWhenNeeded) {
  auto bundle = AssetBundle::loadFromMemory(
      zipArchive({{"robot.prefab.glb", robot().glb()}, {"robot.json", bytesOf("{}")}}));
  ASSERT_TRUE(bundle);
  // The call is static and not tied to this bundle, so assets left over from elsewhere would
  // otherwise add to the exact counts expected below.
  AssetBundle::unloadUnusedAssets();  // whatever other tests left alive
  Engine engine;
  engine.registerScene(0, "s", [](Scene&) {});
  Scene& scene = engine.loadSceneNow(0);
  ASSERT_TRUE(bundle->loadTextAsset("robot.json"));
  std::weak_ptr<Mesh> mesh;
  GameObject* shown = nullptr;
  {
    // The pointers from this block end with it, as the text's did at once above. From here on only
    // the copy in the scene keeps the model in use, and mesh merely watches.
    auto model = bundle->loadModelAsset("robot.prefab.glb");
    ASSERT_TRUE(model);
    mesh = model->meshes().at(0);
    shown = &model->instantiate(scene);
  }
  EXPECT_EQ(AssetBundle::unloadUnusedAssets(), 1u);  // the text; the model is on screen
  EXPECT_FALSE(mesh.expired());
  scene.destroy(*shown);
  scene.runDestruction();
  EXPECT_EQ(AssetBundle::unloadUnusedAssets(), 1u);  // now the model too
  EXPECT_TRUE(mesh.expired());
  // The bundle is still open, so an asset that was let go is read from the archive once more.
  auto again = bundle->loadModelAsset("robot.prefab.glb");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->meshes().at(0)->triangleCount(), 12u);
  EXPECT_EQ(AssetBundle::unloadUnusedAssets(), 0u);  // held here
}

TEST(ModelAsset, RotationsReadInGltfOrderXyzw) {
  // A node turned 90 degrees about Y, and a STEP clip turning it on to 180 at 1 s.
  GltfBuilder b;
  const int node = b.addNode("Turner");
  // This is both the sine and the cosine of 45 degrees, half of the 90 degree turn, so (0, h, 0,
  // h) is that turn about Y with w last. Read with w first, it would be a half turn about another
  // axis.
  const float h = 0.70710678f;
  b.rotation(node, {0, h, 0, h})
      .extras(node, R"({"animator": {"parameter": "Value", "clips": {"3": "Turn"}}})");
  b.addAnimation("Turn", {{node, "rotation", {0, 1}, {0, h, 0, h, 0, 1, 0, 0}, "STEP"}});
  auto bundle = AssetBundle::loadFromMemory(zipArchive({{"t.glb", b.glb()}}));
  auto model = bundle->loadModelAsset("t.glb");
  ASSERT_TRUE(model) << bundle->lastError();
  Engine engine;
  engine.registerScene(0, "s", [](Scene&) {});
  GameObject& copy = model->instantiate(engine.loadSceneNow(0));
  EXPECT_NEAR(copy.localEulerAngles.y, 90, 1e-3f);
  auto* animator = copy.getComponent<Animator>();
  ASSERT_TRUE(animator);
  animator->setInteger("Value", 3);
  // A step channel holds its first key until the second one is reached: at 0.99 s the angle is
  // still 90, and the next advance brings the time to 1.01 s, past the key at 1 s.
  animator->advance(0.99f);
  EXPECT_NEAR(copy.localEulerAngles.y, 90, 1e-3f);
  animator->advance(0.02f);
  // 180 about Y reads back as (180, 0, 180) or (0, 180, 0): compare the rotation itself.
  EXPECT_LT(angleBetween(Quaternion::fromEuler(copy.localEulerAngles),
                         Quaternion::fromAxisAngle({0, 1, 0}, 180)),
            1e-2f);
}

TEST(AssetBundle, DamagedArchivesFormNoBundleOrFailTheirLoadsWithAReason) {
  // Byte flips and cuts anywhere in a bundle with a folder entry, deflated and stored entries.
  std::string text;
  for (int i = 0; i < 300; ++i) text += "some settings text ";
  // The model is packed twice, deflated and stored, so flipped bytes hit both ways of reading. As
  // "raw.bin" it does not end in ".glb" and loads as text.
  const auto zip = zipArchive({{"assets/", {}, false},
                               {"assets/m.prefab.glb", robot().glb()},
                               {"assets/m.json", bytesOf(text)},
                               {"raw.bin", robot().glb(), false}});
  std::mt19937 random(7);
  int formed = 0;
  for (int i = 0; i < 3000; ++i) {
    auto damaged = zip;
    for (unsigned f = 0; f < 1 + random() % 3; ++f)
      damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    // Every seventh archive is also cut to a random shorter length, possibly to nothing.
    if (i % 7 == 0) damaged.resize(random() % damaged.size());
    std::string error;
    auto bundle = AssetBundle::loadFromMemory(damaged, &error);
    if (!bundle) {
      ASSERT_FALSE(error.empty());
      continue;
    }
    ++formed;
    // A bundle that formed may still hold damaged entries. Each listed one is loaded, and either
    // outcome is accepted as long as a failure leaves a reason.
    for (const auto& name : bundle->getAllAssetNames()) {
      if (!bundle->loadAsset(name)) {
        ASSERT_FALSE(bundle->lastError().empty());
      }
    }
  }
  // Without this, a loader that refused every archive would pass, and the loads above would never
  // have run.
  EXPECT_GT(formed, 0);
}
