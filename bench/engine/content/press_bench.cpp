// One press of the screen as the tap and link behaviours handle it: a ray from the main camera
// through the pressed pixel, tested against each of 50 colliders alone up to 1,000,000 units
// (20 boxes, 20 spheres and 10 mesh colliders of 1,000 triangles, under a turned and scaled
// model root). The presses sweep a grid of points across the screen, so some hit and most miss,
// as on a model that covers part of the screen. Goal: at most 5 µs per press.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/support/ratios.h"
#include "engine/core/engine.h"
#include "engine/math/transform.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/raycast.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/box_collider.h"
#include "engine/render/camera.h"

namespace {

// A sphere of radius r made of 20 × 25 × 2 = 1,000 triangles.
std::shared_ptr<engine::Mesh> ballMesh(float r) {
  auto mesh = std::make_shared<engine::Mesh>("ball");
  constexpr int stacks = 20, slices = 25;
  for (int i = 0; i <= stacks; ++i)
    for (int j = 0; j <= slices; ++j) {
      const float theta = std::numbers::pi_v<float> * i / stacks;
      const float phi = 2 * std::numbers::pi_v<float> * j / slices;
      mesh->positions.push_back({r * std::sin(theta) * std::cos(phi), r * std::cos(theta),
                                 r * std::sin(theta) * std::sin(phi)});
    }
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const auto a = static_cast<std::uint32_t>(i * (slices + 1) + j);
      const auto b = a + slices + 1;
      for (std::uint32_t k : {a, b, a + 1, a + 1, b, b + 1}) mesh->indices.push_back(k);
    }
  return mesh;
}

struct PressScene {
  engine::Engine engine;
  engine::Camera* camera = nullptr;
  std::vector<engine::Collider*> colliders;
  std::vector<engine::Vec2> presses;

  PressScene() {
    engine.registerScene(0, "s", [](engine::Scene&) {});
    engine::Scene& scene = engine.loadSceneNow(0);
    engine::GameObject& cameraObject = scene.createObject("Main Camera");
    cameraObject.localPosition = {0, 0, 6};
    camera = &cameraObject.addComponent<engine::Camera>();
    engine::GameObject& root = scene.createObject("Model");
    root.localEulerAngles = {5, 20, 0};
    root.localScale = {0.8f, 0.8f, 0.8f};
    const auto ball = ballMesh(0.2f);
    for (int i = 0; i < 50; ++i) {
      engine::GameObject& part = scene.createObject("Logo" + std::to_string(i + 1), &root);
      part.localPosition = {-1.6f + 0.8f * (i % 5), -2.5f + 0.55f * (i / 5), 0.1f * (i % 3)};
      part.localEulerAngles = {0, 10.0f * i, 0};
      switch (i % 5) {
        case 0:
        case 1:
          colliders.push_back(
              &part.addComponent<engine::BoxCollider>(engine::Vec3{0.3f, 0.3f, 0.3f}));
          break;
        case 2:
        case 3:
          colliders.push_back(&part.addComponent<engine::SphereCollider>(engine::Vec3{}, 0.2f));
          break;
        default:
          colliders.push_back(&part.addComponent<engine::MeshCollider>(ball));
      }
    }
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) presses.push_back({67.5f + 135.0f * x, 60.0f + 120.0f * y});
    for (engine::Collider* c : colliders) {
      const engine::Vec3 p = camera->worldToScreenPoint(worldPosition(c->gameObject()));
      onParts.push_back({p.x, p.y});
    }
  }
  std::vector<engine::Vec2> onParts;  // one press on the centre of every part

  int press(engine::Vec2 pixel) const {
    const engine::Ray ray = camera->screenPointToRay(pixel);
    int hits = 0;
    for (engine::Collider* c : colliders)
      if (engine::raycast(*c, ray, 1000000.0f)) ++hits;
    return hits;
  }
};

void pressAll(benchmark::State& state, const PressScene& s, const std::vector<engine::Vec2>& at) {
  long hits = 0;
  for (engine::Vec2 p : at) hits += s.press(p);  // builds the mesh trees once
  hits = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    hits += s.press(at[next]);
    next = (next + 1) % at.size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits_per_press"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// Presses over the whole screen.
void BM_PressAgainst50Colliders(benchmark::State& state) {
  PressScene s;
  pressAll(state, s, s.presses);
}
BENCHMARK(BM_PressAgainst50Colliders)->Unit(benchmark::kMicrosecond);

// Every press on a part: at least one hit each, mesh trees walked down to their triangles.
void BM_PressOnAPartAgainst50Colliders(benchmark::State& state) {
  PressScene s;
  pressAll(state, s, s.onParts);
}
BENCHMARK(BM_PressOnAPartAgainst50Colliders)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return fairbench::runWithRatios(argc, argv, {});
}
