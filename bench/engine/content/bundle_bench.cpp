// Showing a 3D model: the bytes of a 5 MB bundle in memory → the model cloned into a scene
// (archive opened and checked, the .glb read from it, parsed, checked, meshes and materials made,
// the JPEG texture decoded, objects and components made). Baseline: tinygltf's own load of the
// same .glb from memory with its default image loader, which decodes the same texture.
#include <benchmark/benchmark.h>
#include <tiny_gltf.h>

#include "bench/engine/content/content_fixture.h"
#include "bench/support/ratios.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/model_asset.h"
#include "engine/core/engine.h"
#include "engine/render/mesh_renderer.h"

namespace {

void showModel(benchmark::State& state, const std::vector<std::uint8_t>& bundleBytes) {
  engine::Engine engine;
  engine.registerScene(0, "s", [](engine::Scene&) {});
  engine::Scene& scene = engine.loadSceneNow(0);
  engine::GameObject& container = scene.createObject("container");
  for (auto _ : state) {
    auto bundle = engine::AssetBundle::loadFromMemory(bundleBytes);
    if (!bundle) return state.SkipWithError("no bundle");
    auto model = bundle->loadModelAsset("assets/model.prefab.glb");
    if (!model) return state.SkipWithError(bundle->lastError().c_str());
    engine::GameObject& shown = model->instantiate(scene, &container);
    benchmark::DoNotOptimize(shown.child(0).getComponent<engine::MeshRenderer>()->mesh().get());
    state.PauseTiming();
    scene.destroy(shown);
    scene.runDestruction();
    bundle->unload(true);
    state.ResumeTiming();
  }
  state.counters["bundle_MB"] = static_cast<double>(bundleBytes.size()) / 1e6;
  state.counters["glb_MB"] = static_cast<double>(contentbench::modelGlb().size()) / 1e6;
}

// The bundle as fair-bundle writes it: the .glb stored, read in place.
void BM_BundleBytesToShownModel(benchmark::State& state) {
  showModel(state, contentbench::storedModelBundle());
}
BENCHMARK(BM_BundleBytesToShownModel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same model deflated, as general zip tools write it: inflating dominates.
void BM_DeflatedBundleBytesToShownModel(benchmark::State& state) {
  showModel(state, contentbench::modelBundle());
}
BENCHMARK(BM_DeflatedBundleBytesToShownModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TinygltfLoadBinaryWithTextureDecode(benchmark::State& state) {
  const auto& glb = contentbench::modelGlb();
  tinygltf::TinyGLTF loader;  // default file system and stb image loader: its own best path
  for (auto _ : state) {
    tinygltf::Model model;
    std::string err, warn;
    if (!loader.LoadBinaryFromMemory(&model, &err, &warn, glb.data(),
                                     static_cast<unsigned int>(glb.size())))
      return state.SkipWithError(err.c_str());
    if (model.images.empty() || model.images[0].image.empty())
      return state.SkipWithError("texture not decoded");
    benchmark::DoNotOptimize(model.images[0].image.data());
    benchmark::DoNotOptimize(model.buffers[0].data.data());
  }
}
BENCHMARK(BM_TinygltfLoadBinaryWithTextureDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return fairbench::runWithRatios(
      argc, argv,
      {{"BM_BundleBytesToShownModel", "BM_TinygltfLoadBinaryWithTextureDecode", "<= 1.3"},
       {"BM_DeflatedBundleBytesToShownModel", "BM_TinygltfLoadBinaryWithTextureDecode",
        "none: shows what inflating costs"}});
}
