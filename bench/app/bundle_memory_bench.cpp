// Memory of the bundle cache: the heap in use before 10 bundles are loaded into the cache (each
// a textured model of 20,000 triangles, its model made in a scene), while they are loaded, after
// UnloadAll with the models still in the scene (they keep their objects and lose their meshes,
// materials' textures and clips), and after the models' objects are destroyed too. The goal:
// after UnloadAll the heap is back at the baseline within 1 MiB. Heap in use is glibc's count of
// allocated bytes (mallinfo2: arena blocks in use plus mmapped blocks), which sees every byte
// the bundles and models hold, unlike the resident size, which keeps freed pages.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/content/ib_asset_bundle_manager.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/image_encoding.h"
#include "engine/assets/model_asset.h"
#include "engine/assets/texture.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "tests/support/gltf_builder.h"

namespace {

constexpr int kBundles = 10;
constexpr int kTriangles = 20000;

double heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// A bundle of one textured model (a grid of kTriangles triangles, a 256×256 PNG) and its
// settings; `seed` tells the textures apart.
std::vector<std::uint8_t> bundleBytes(int seed) {
  auto picture = engine::Texture::create(256, 256);
  picture->fill({static_cast<std::uint8_t>(seed * 20), 90, 140, 255});
  testsupport::GltfBuilder gltf;
  const int material = gltf.addMaterial({1, 1, 1, 1}, engine::encodePng(*picture));
  const int root = gltf.addNode("Root");
  const int part = gltf.addNode("Part", root);
  gltf.mesh(part, gltf.addGrid("grid", kTriangles, material));
  const std::string settings = R"({"zoomIsActive": false})";
  return testsupport::zipArchive(
      {{"assets/m.prefab.glb", gltf.glb()}, {"assets/m.json", testsupport::bytesOf(settings)}});
}

struct Loaded {
  std::vector<engine::GameObject*> models;
};

// Loads the bundles into the cache's table and makes each one's model in the scene.
Loaded loadAll(const std::vector<std::vector<std::uint8_t>>& bytes, engine::Scene& scene) {
  Loaded loaded;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string url = "https://fair.test/b" + std::to_string(i) + ".bundle";
    app::AssetBundleRef entry(url, 0);
    entry.assetBundle = engine::AssetBundle::loadFromMemory(std::span(bytes[i]));
    auto asset = entry.assetBundle->loadModelAsset("assets/m.prefab.glb");
    loaded.models.push_back(&asset->instantiate(scene));
    app::IBAssetBundleManager::dictAssetBundleRefs.add(app::IBAssetBundleManager::keyOf(url, 0),
                                                       std::move(entry));
  }
  return loaded;
}

void destroyModels(engine::Engine& engine, const Loaded& loaded) {
  for (engine::GameObject* model : loaded.models) engine.scene()->destroy(*model);
  engine.frame();  // destruction takes effect at the end of the frame
}

void BM_UnloadAllOf10Bundles(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> bytes;
  for (int i = 0; i < kBundles; ++i) bytes.push_back(bundleBytes(i));
  engine::Engine engine;
  engine.registerScene(0, "models", [](engine::Scene&) {});
  engine.loadSceneNow(0);
  {  // once before measuring, so that what the libraries keep for good is allocated
    const Loaded warm = loadAll({bytes[0]}, *engine.scene());
    app::IBAssetBundleManager::UnloadAll();
    destroyModels(engine, warm);
  }
  double baseline = 0, loaded = 0, unloaded = 0, destroyed = 0;
  for (auto _ : state) {
    baseline = heapInUse();
    const Loaded models = loadAll(bytes, *engine.scene());
    loaded = heapInUse();
    app::IBAssetBundleManager::UnloadAll();
    unloaded = heapInUse();
    destroyModels(engine, models);
    destroyed = heapInUse();
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  state.counters["baseline_MiB"] = baseline / kMiB;
  state.counters["loaded_MiB"] = loaded / kMiB;
  state.counters["after_UnloadAll_MiB"] = unloaded / kMiB;
  state.counters["over_baseline_KiB"] = (unloaded - baseline) / 1024.0;
  state.counters["models_destroyed_over_baseline_KiB"] = (destroyed - baseline) / 1024.0;
  state.counters["within_1MiB"] = unloaded - baseline <= kMiB ? 1 : 0;
}
BENCHMARK(BM_UnloadAllOf10Bundles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
