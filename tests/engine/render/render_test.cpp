/*
 * Checks how components are gathered and switched across an object's whole subtree, and how
 * renderers hold materials and layers. The tree tests share a fixture that builds a small scene
 * with one hidden branch before each test, so a test may hide, destroy or disable parts of it
 * without affecting the others. Searches start at the root of that tree or at its hidden branch,
 * and their results are compared by object name in order. A separate test maps layer names to
 * numbers and back without a scene.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/box_collider.h"
#include "engine/render/components_in_children.h"
#include "engine/render/layers.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/canvas.h"

using namespace engine;
using testing::ElementsAre;

namespace {

// Keeps the order of the list it is given and repeats a name if an object contributes several
// components, so a comparison also catches wrong order and duplicates.
std::vector<std::string> objectNames(const auto& components) {
  std::vector<std::string> names;
  for (const auto* c : components) names.push_back(c->gameObject().name());
  return names;
}

// CloudTarget (renderer)
//   Model (hidden): renderer, box collider
//     Part (renderer, collider, canvas)
//   ImageD: mesh renderer
//   Stand: canvas
class TargetTree : public testing::Test {
 protected:
  // The pointers are filled in by the scene function, so they can be used only after
  // `loadSceneNow` has run it.
  void SetUp() override {
    engine.registerScene(0, "Scan", [&](Scene& s) {
      target = &s.createObject("CloudTarget");
      target->addComponent<Renderer>();
      model = &s.createObject("Model", target);
      model->addComponent<Renderer>();
      model->addComponent<BoxCollider>(Vec3{2, 2, 2});
      auto& part = s.createObject("Part", model);
      part.addComponent<MeshRenderer>();
      part.addComponent<BoxCollider>();
      part.addComponent<Canvas>();
      plane = &s.createObject("ImageD", target);
      plane->addComponent<MeshRenderer>();
      s.createObject("Stand", target).addComponent<Canvas>();
      // Only the model's own flag is cleared. `Part` beneath it is never deactivated itself, yet
      // counts as hidden through its parent.
      model->setActive(false);
    });
    engine.loadSceneNow(0);
  }
  Engine engine;
  GameObject* target = nullptr;
  GameObject* model = nullptr;
  GameObject* plane = nullptr;
};

TEST_F(TargetTree, CollectsComponentsInSceneOrderWithOrWithoutHiddenObjects) {
  // Searching for the base type also finds derived ones: `Part` and `ImageD` carry a
  // `MeshRenderer`, the other two a plain `Renderer`.
  EXPECT_THAT(objectNames(componentsInChildren<Renderer>(*target, true)),
              ElementsAre("CloudTarget", "Model", "Part", "ImageD"));
  EXPECT_THAT(objectNames(componentsInChildren<Renderer>(*target, false)),
              ElementsAre("CloudTarget", "ImageD"));
  EXPECT_THAT(objectNames(componentsInChildren<Collider>(*target, true)),
              ElementsAre("Model", "Part"));
  // Both colliders sit in the hidden branch, so nothing is left once hidden objects are skipped.
  EXPECT_TRUE(componentsInChildren<Collider>(*target, false).empty());
  EXPECT_THAT(objectNames(componentsInChildren<Canvas>(*target, true)),
              ElementsAre("Part", "Stand"));
  // Hidden start object: nothing without includeInactive.
  EXPECT_TRUE(componentsInChildren<Renderer>(*model, false).empty());

  // A destroyed component is left out once its destruction took effect.
  target->scene().destroy(*plane->getComponent<MeshRenderer>());
  engine.frame();
  EXPECT_THAT(objectNames(componentsInChildren<Renderer>(*target, true)),
              ElementsAre("CloudTarget", "Model", "Part"));
}

TEST_F(TargetTree, RenderersCollidersAndCanvasesAreSwitchedUnderHiddenObjectsToo) {
  // The result is the number of components reached, hidden ones included: four renderers, then
  // `Model` and `Part` for the colliders, and `Part` and `Stand` for the canvases.
  EXPECT_EQ(setEnabledInChildren<Renderer>(*target, false), 4);
  EXPECT_EQ(setEnabledInChildren<Collider>(*target, false), 2);
  EXPECT_EQ(setEnabledInChildren<Canvas>(*target, false), 2);
  for (auto* r : componentsInChildren<Renderer>(*target, true)) EXPECT_FALSE(r->enabled());
  for (auto* c : componentsInChildren<Collider>(*target, true)) EXPECT_FALSE(c->enabled());

  // Enabling while the model is hidden sets the flags; it draws and is hit once shown.
  setEnabledInChildren<Renderer>(*target, true);
  setEnabledInChildren<Collider>(*target, true);
  auto* hiddenRenderer = model->getComponent<Renderer>();
  auto* hiddenCollider = model->getComponent<BoxCollider>();
  EXPECT_TRUE(hiddenRenderer->enabled());
  // Being visible takes both an enabled component and an active object, so the flag alone is not
  // enough here; `isHittable` follows the same rule for colliders.
  EXPECT_FALSE(hiddenRenderer->isVisible());
  EXPECT_TRUE(hiddenCollider->enabled());
  EXPECT_FALSE(hiddenCollider->isHittable());
  model->setActive(true);
  EXPECT_TRUE(hiddenRenderer->isVisible());
  EXPECT_TRUE(hiddenCollider->isHittable());
  EXPECT_EQ(hiddenCollider->size, (Vec3{2, 2, 2}));

  // Hiding the object again keeps the flags.
  model->setActive(false);
  EXPECT_TRUE(hiddenRenderer->enabled());
  EXPECT_FALSE(hiddenRenderer->isVisible());
}

TEST_F(TargetTree, RenderersHaveTheirOwnMaterialAndUseTheObjectsLayer) {
  auto* a = target->getComponent<Renderer>();
  auto* b = plane->getComponent<MeshRenderer>();
  ASSERT_NE(a->material(), nullptr);
  // Each renderer starts with a separate material, so giving one a texture does not alter the
  // other. Sharing happens only when the same material is set on both, as further down.
  EXPECT_NE(a->material(), b->material());
  EXPECT_EQ(b->material()->mainTexture(), nullptr);
  EXPECT_EQ(b->material()->color(), Color::white);

  auto picture = Texture::create(1, 1);
  b->material()->setMainTexture(picture);
  EXPECT_EQ(b->material()->mainTexture(), picture);
  b->material()->setMainTexture(nullptr);
  EXPECT_EQ(b->material()->mainTexture(), nullptr);

  auto shared = Material::create("Plane");
  a->setMaterial(shared);
  b->setMaterial(shared);
  EXPECT_EQ(a->material()->name(), "Plane");

  // The layer belongs to the object, not the renderer: setting it through `b` changes
  // `plane->layer`, and `b->layer()` reads it back from there.
  b->setLayer(layerFromName("UI"));
  EXPECT_EQ(plane->layer, kUiLayer);
  EXPECT_EQ(b->layer(), 5);
  EXPECT_EQ(layerName(b->layer()), "UI");
}

TEST(Layers, NamesAndNumbers) {
  struct Case {
    const char* name;
    int layer;
  };
  for (Case c : {Case{"Default", 0}, Case{"TransparentFX", 1}, Case{"Ignore Raycast", 2},
                 Case{"Water", 4}, Case{"UI", 5}}) {
    EXPECT_EQ(layerFromName(c.name), c.layer) << c.name;
    EXPECT_EQ(layerName(c.layer), c.name);
  }
  // Names are matched by case, so "ui" is not "UI", and a name that matches no layer gives -1.
  EXPECT_EQ(layerFromName("ui"), -1);
  EXPECT_EQ(layerFromName(""), -1);
  EXPECT_EQ(layerName(3), "");
  EXPECT_EQ(layerName(-1), "");
}

}  // namespace
