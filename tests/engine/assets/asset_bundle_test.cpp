#include "engine/assets/asset_bundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/assets/image_encoding.h"
#include "engine/assets/model_asset.h"
#include "engine/core/engine.h"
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

std::vector<std::uint8_t> redPng() {
  auto t = Texture::create(4, 2);
  t->fill({255, 0, 0, 255});
  return encodePng(*t);
}

// A small model: "Robot" (scale 2) with a textured box "Body" (box collider) and a sphere
// "Head" child, an animator on the root, one animation moving "Head".
GltfBuilder robot() {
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
  b.addAnimation("Nod", {{head, "translation", {0, 1}, {0, 1.5f, 0, 0, 2.5f, 0}}});
  return b;
}

}  // namespace

TEST(AssetBundle, ListsEntriesInArchiveOrderAndLoadsTextAndModels) {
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

  bundle->unload(true);
  EXPECT_FALSE(renderer->mesh());
  EXPECT_FALSE(bundle->loadAsset("assets/robot.json"));
}
