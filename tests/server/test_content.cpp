/*
 * Makes the test fair's files in code, so no binary samples are needed. Building a TestContent
 * writes them: pattern fills a pixel buffer, the stb encoder hands its output to append piece by
 * piece, and writeFile stores the result, while noise fills the bundle and the video. The random
 * seeds are fixed, so the files' noise is the same in each run. The JSON functions touch no files;
 * the paths in importJson must match the ones the constructor writes, and the pictures bulkJson
 * names are not written.
 */
#include "tests/server/test_content.h"

#include <stb_image_write.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace servertest {
namespace {

// Rows are packed with no padding, three bytes a pixel, which is why the PNG encoder is given a
// stride of w * 3.
std::vector<unsigned char> pattern(int w, int h) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w * h * 3));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
      // Red runs from 0 at the left to 255 at the right edge: with w = 48, x = 47 gives 47 * 255 /
      // 47. A width of 1 divides by 1 instead of 0.
      p[0] = static_cast<unsigned char>(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<unsigned char>(y * 255 / (h > 1 ? h - 1 : 1));
      // Blue alternates in 4 x 4 squares: pixel (0,0) gives 0, (4,0) gives 255 and (4,4) gives 0
      // again.
      p[2] = static_cast<unsigned char>(((x / 4 + y / 4) % 2) * 255);
    }
  }
  return rgb;
}

// The encoder may call this several times for one picture, so the bytes are added to the string
// behind context, not assigned.
void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

// The standard fixes mt19937's sequence, so a seed gives the same bytes on any platform.
std::string noise(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (auto& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

}  // namespace

std::string TestContent::png(int w, int h) {
  auto rgb = pattern(w, h);
  std::string out;
  if (!stbi_write_png_to_func(append, &out, w, h, 3, rgb.data(), w * 3)) {
    throw std::runtime_error("PNG encoding failed");
  }
  return out;
}

std::string TestContent::jpeg(int w, int h) {
  auto rgb = pattern(w, h);
  std::string out;
  // The last argument is the JPEG quality, not a stride as in the PNG call. Decoded pixels come
  // close to the pattern but need not equal it.
  if (!stbi_write_jpg_to_func(append, &out, w, h, 3, rgb.data(), 85)) {
    throw std::runtime_error("JPEG encoding failed");
  }
  return out;
}

// A file that can't be opened gives an empty string, not an exception.
std::string TestContent::readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void TestContent::writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Catches a failed open as well, since writing to an unopened stream sets its error state.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

TestContent::TestContent(const std::filesystem::path& folder) : folder_(folder) {
  writeFile(folder_ / "logos/olmuhle.png", png(48, 32));
  writeFile(folder_ / "images/stand.jpg", jpeg(64, 48));
  writeFile(folder_ / "images/olmuhle_2d.jpg", jpeg(40, 40));
  // Starts with a zip entry's signature but goes on with noise, so it can be served but not
  // unpacked.
  writeFile(folder_ / "bundles/robot.bundle", "PK\x03\x04" + noise(2000, 1));
  // The 4 noise bytes stand where RIFF keeps its size. The file has 200016 bytes, long enough to
  // be fetched in parts.
  writeFile(folder_ / "videos/promo.avi", "RIFF" + noise(4, 2) + "AVI LIST" + noise(200000, 3));
  writeFile(folder_ / "products/aceite.jpg", jpeg(32, 32));
  writeFile(folder_ / "articles/galletas.jpg", jpeg(50, 30));
  // One table for each key under "tables" in importJson, which writes the keys in capitals.
  for (const char* t : {"vn", "rs", "ma", "in", "em", "ci"}) {
    writeFile(folder_ / (std::string("tables/galletas_") + t + ".png"), png(60, 40));
  }
  // The spaces in this name have to be escaped in a URL.
  writeFile(folder_ / "articles/agua con gas.png", png(20, 20));
}

// The entries differ on purpose in what they leave out: the last target has no asset, the first
// article has no links for VN and CI, and the second has neither tables nor links.
std::string TestContent::importJson() {
  return R"({
  "exhibitors": [
    { "key": "olmuhle", "name": "Ölmühle Hermanos", "stand": "B12",
      "targets": [
        { "id": "tgt-model-0001", "name": "olmuhle logo", "target_id": 101, "kind": 10,
          "logo": "logos/olmuhle.png", "asset_jpg": "images/stand.jpg",
          "asset_android": "bundles/robot.bundle" },
        { "id": "tgt-image-0002", "name": "olmuhle_2d", "target_id": 102, "kind": 11,
          "asset_jpg": "images/olmuhle_2d.jpg" }
      ],
      "products": [ { "id": "p1", "name": "Aceite de oliva", "picture": "products/aceite.jpg" } ] },
    { "key": "cine", "name": "Cine Sur",
      "targets": [
        { "id": "tgt-video-0003", "name": "cine", "target_id": 103, "kind": 12,
          "asset_video": "videos/promo.avi" },
        { "id": "tgt-odd-0004", "name": "odd", "target_id": 104, "kind": 13 }
      ] }
  ],
  "articles": [
    { "barcode": "4006381333931", "target_id": 501, "name": "Galletas María",
      "picture": "articles/galletas.jpg",
      "tables": { "VN": "tables/galletas_vn.png", "RS": "tables/galletas_rs.png",
                  "MA": "tables/galletas_ma.png", "IN": "tables/galletas_in.png",
                  "EM": "tables/galletas_em.png", "CI": "tables/galletas_ci.png" },
      "links": { "RS": "https://fair.example/rs", "MA": "https://fair.example/ma",
                 "IN": "https://fair.example/in", "EM": "https://fair.example/em" } },
    { "barcode": "8410076472946", "target_id": 502, "name": "Agua con gas",
      "picture": "articles/agua con gas.png" }
  ],
  "buttons": [ { "sprite": "Logo1", "answer": "Gracias por su visita" }, { "sprite": "Logo2" } ]
})";
}

std::string TestContent::bulkJson(int n) {
  std::string targets;
  for (int i = 0; i < n; ++i) {
    // The comma goes before each target but the first, as JSON allows none at the end; n = 0
    // leaves a valid empty list.
    if (i) targets += ",\n";
    targets += R"({ "id": "bulk-)" + std::to_string(i) + R"(", "name": "bulk )" +
               std::to_string(i) + R"(", "target_id": )" + std::to_string(1000 + i) +
               R"(, "kind": 11, "asset_jpg": "images/b)" + std::to_string(i) + R"(.jpg" })";
  }
  return R"({ "exhibitors": [ { "key": "bulk", "name": "Bulk", "targets": [ )" + targets +
         " ] } ] }";
}

}  // namespace servertest
