// Picture decoding: one decode of a 1024×1024 JPEG from memory, against reading the cached file
// and making the texture and its sprite (what showing a cached picture costs at least once).
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bench/support/photo_picture.h"
#include "bench/support/ratios.h"
#include "engine/assets/image_encoding.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture.h"
#include "engine/storage/file_store.h"

namespace {

constexpr int kSide = 1024;

// Built on the first call and kept until exit, so the JPEG, PNG and file benchmarks all work on
// the same pixels and the returned reference stays valid.
const engine::Texture& photo() {
  static const engine::Texture picture = fairbench::photoPicture(kSide);
  return picture;
}

const std::vector<std::uint8_t>& jpeg() {
  static const auto bytes = engine::encodeJpeg(photo(), 90);
  return bytes;
}

// The first call writes the JPEG to the temporary directory; later calls only return the path. A
// benchmark that times the reading calls this before its loop, which keeps the write out of the
// measurement.
const std::string& cachedFile() {
  static const std::string path = [] {
    auto p = std::filesystem::temp_directory_path() / "bench_assets_photo.jpg";
    engine::FileStore::writeAllBytes(p.string(), jpeg());
    return p.string();
  }();
  return path;
}

void BM_DecodeJpeg1024(benchmark::State& state) {
  const auto& bytes = jpeg();
  for (auto _ : state) {
    auto t = engine::Texture::create(1, 1);
    if (!t->loadImage(bytes)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(t->pixels().data());
  }
  state.counters["jpeg_kB"] = static_cast<double>(bytes.size()) / 1024;
}
BENCHMARK(BM_DecodeJpeg1024)->Unit(benchmark::kMillisecond);

void BM_ReadDecodeAndSpriteCachedJpeg1024(benchmark::State& state) {
  const auto& path = cachedFile();
  for (auto _ : state) {
    auto t = engine::Texture::create(1, 1);
    if (!t->loadImage(engine::FileStore::readAllBytes(path))) state.SkipWithError("decode failed");
    auto sprite = engine::Sprite::ofWholeTexture(t);
    benchmark::DoNotOptimize(sprite.get());
  }
}
BENCHMARK(BM_ReadDecodeAndSpriteCachedJpeg1024)->Unit(benchmark::kMillisecond);

void BM_DecodePng1024(benchmark::State& state) {
  // Static because the library may call this function several times while it looks for an
  // iteration count; the PNG is encoded once, ahead of the timed loop.
  static const auto bytes = engine::encodePng(photo());
  for (auto _ : state) {
    auto t = engine::Texture::create(1, 1);
    if (!t->loadImage(bytes)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(t->pixels().data());
  }
}
BENCHMARK(BM_DecodePng1024)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg1024(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(engine::encodeJpeg(photo(), 90).data());
}
BENCHMARK(BM_EncodeJpeg1024)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int rc = fairbench::runWithRatios(
      argc, argv, {{"BM_ReadDecodeAndSpriteCachedJpeg1024", "BM_DecodeJpeg1024", "<= 1.2"}});
  // Removed only after the benchmarks have run, as they read it. When a filter has left out the
  // cached-file benchmark, this call itself writes the file first, so there is something to remove
  // either way.
  std::filesystem::remove(cachedFile());
  return rc;
}
