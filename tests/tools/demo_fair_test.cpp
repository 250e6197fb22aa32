/*
 * Generates the demo fair once into a temporary folder and checks the result from the outside, as
 * its consumers would read it. The JSON lists lead the way: tests follow their paths to pictures,
 * codes, video and bundles, then decode those with stb_image, ZXing, a small AVI walk or the
 * engine. The tests of the fixture share that folder and only read from it, so their order does
 * not matter. The last two tests write elsewhere, one to compare a second run byte for byte and
 * one to provoke errors.
 */
#include "tools/demo_fair.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <span>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/model_asset.h"
#include "tests/support/temp_folder.h"
#include "tools/codes.h"
#include "tools/fair-bundle/bundle_check.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that cannot be opened gives an empty string, not an error; the caller's own checks have
// to notice it.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rows are stored top to bottom without padding, so with one channel the pixel (x, y) is at y *
// width + x.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> grey;
};

// Decodes PNG or JPEG bytes with stb_image; an empty picture when they do not decode.
Picture decode(const std::string& bytes, int channels = 1) {
  Picture p;
  int n = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> px(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                            static_cast<int>(bytes.size()), &p.width, &p.height, &n, channels),
      stbi_image_free);
  // The size is widened to size_t before multiplying. The decoder converts to the requested
  // channel count, so that count, and not the file's own in n, gives the length.
  if (px)
    p.grey.assign(px.get(), px.get() + static_cast<std::size_t>(p.width) * p.height * channels);
  return p;
}

// Needs a picture decoded with one channel, because Lum tells ZXing to expect one byte per pixel.
// The result views nothing that must be kept: the picture is only read during the call.
std::vector<ZXing::Result> scan(const Picture& p) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::QRCode).setTryHarder(true);
  return ZXing::ReadBarcodes({p.grey.data(), p.width, p.height, ZXing::ImageFormat::Lum}, hints);
}

// Reads a little-endian number, as RIFF files store them, starting from the highest byte: 10 01 00
// 00 in hex gives 0x0110, or 272. The cast keeps bytes above 127 from turning negative, and at()
// throws if the file ends too early.
std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
  return v;
}

class DemoFairTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The statics are pointers so that the folder is
  // made here and removed in TearDownTestSuite, not during program start and exit; dir() and
  // load() are valid only in between.
  static void SetUpTestSuite() {
    folder_ = new testsupport::TempFolder;
    files_ = new std::vector<std::string>(fairtools::DemoFair().write(folder_->path()));
  }
  static void TearDownTestSuite() {
    delete files_;
    delete folder_;
  }
  static fs::path dir() { return folder_->path(); }
  static json load(const std::string& rel) { return json::parse(read(dir() / rel)); }

  static testsupport::TempFolder* folder_;
  static std::vector<std::string>* files_;
};
testsupport::TempFolder* DemoFairTest::folder_ = nullptr;
std::vector<std::string>* DemoFairTest::files_ = nullptr;

TEST_F(DemoFairTest, EveryPictureIsARealDecodablePngOrJpeg) {
  int pngs = 0, jpegs = 0;
  for (const std::string& rel : *files_) {
    const std::string ext = fs::path(rel).extension().string();
    if (ext != ".png" && ext != ".jpg") continue;
    const std::string bytes = read(dir() / rel);
    if (ext == ".png") {
      ++pngs;
      EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << rel;
    } else {
      ++jpegs;
      EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << rel;
    }
    const Picture p = decode(bytes);
    EXPECT_GT(p.width, 100) << rel << ": " << stbi_failure_reason();
    EXPECT_GT(p.height, 100) << rel;
    if (rel.rfind("logos/", 0) == 0) {
      EXPECT_EQ(p.width, 640) << rel;
      EXPECT_EQ(p.height, 480) << rel;
    }
  }
  // That is 27 at least; the lower bounds keep the loop from passing when hardly any picture was
  // written.
  EXPECT_GE(pngs, 5 + 18 + 4);  // logos, 3 × 6 tables, codes
  EXPECT_GE(jpegs, 8);
}

TEST_F(DemoFairTest, ImportFileHasEveryKeyTheServerNeedsAndNamesExistingFiles) {
  const json doc = load("import.json");
  std::set<std::string> missing;
  // Checks one path and notes it if the file is absent, without failing, so that the whole set can
  // be compared at the end. An ASSERT inside a lambda leaves only the lambda, so the test goes on
  // with the next entry.
  auto file = [&](const json& v, const std::string& what) {
    ASSERT_TRUE(v.is_string()) << what;
    const std::string rel = v.get<std::string>();
    // Paths must stay inside the generated folder, so that it can be moved or served as a whole.
    EXPECT_FALSE(fs::path(rel).is_absolute() || rel.find("..") != std::string::npos) << rel;
    if (!fs::is_regular_file(dir() / rel)) missing.insert(rel);
  };
  std::set<int> kinds, target_ids;
  std::set<std::string> unique_ids;
  ASSERT_GE(doc.at("exhibitors").size(), 3u);
  for (const json& e : doc.at("exhibitors")) {
    for (const char* k : {"key", "name", "stand"}) EXPECT_TRUE(e.at(k).is_string()) << k;
    ASSERT_FALSE(e.at("targets").empty());
    for (const json& t : e.at("targets")) {
      EXPECT_TRUE(t.at("id").is_string());
      EXPECT_TRUE(unique_ids.insert(t.at("id").get<std::string>()).second);
      EXPECT_TRUE(t.at("name").is_string());
      const int id = t.at("target_id").get<int>(), kind = t.at("kind").get<int>();
      EXPECT_GT(id, 0);
      EXPECT_TRUE(target_ids.insert(id).second) << "duplicate target_id " << id;
      kinds.insert(kind);
      file(t.at("logo"), "logo");
      // The kind decides which assets a target must have: 10 needs a bundle and a picture, 11 a
      // picture, 12 a video. Other kinds need only the logo.
      if (kind == 10) file(t.at("asset_android"), "bundle"), file(t.at("asset_jpg"), "stand");
      if (kind == 11) file(t.at("asset_jpg"), "2D image");
      if (kind == 12) file(t.at("asset_video"), "video");
    }
    ASSERT_FALSE(e.at("products").empty());
    for (const json& p : e.at("products")) {
      EXPECT_TRUE(p.at("id").is_string() && p.at("name").is_string());
      file(p.at("picture"), "product picture");
    }
  }
  for (int k : {10, 11, 12}) EXPECT_TRUE(kinds.count(k)) << "no target of kind " << k;
  // At least one target has a kind outside 10 to 12, so the data also covers a kind with no asset
  // of its own.
  EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [](int k) { return k < 10 || k > 12; }));

  ASSERT_EQ(doc.at("articles").size(), 3u);
  for (const json& a : doc.at("articles")) {
    EXPECT_TRUE(fairtools::is_valid_ean13(a.at("barcode").get<std::string>())) << a.at("barcode");
    const int id = a.at("target_id").get<int>();
    EXPECT_GT(id, 0);
    // The same set already holds the exhibitors' targets, so an article may not reuse one of their
    // numbers either.
    EXPECT_TRUE(target_ids.insert(id).second) << "duplicate target_id " << id;
    EXPECT_TRUE(a.at("name").is_string());
    file(a.at("picture"), "article picture");
    ASSERT_EQ(a.at("tables").size(), 6u);
    for (const char* k : {"VN", "RS", "MA", "IN", "EM", "CI"}) file(a.at("tables").at(k), k);
    ASSERT_EQ(a.at("links").size(), 4u);
    for (const char* k : {"RS", "MA", "IN", "EM"}) {
      const std::string url = a.at("links").at(k).get<std::string>();
      const std::string prefix = "http://127.0.0.1:8080/files/";
      // What follows the prefix is taken as a path in the folder: the prefix plus a/b.html would
      // be looked up as a/b.html.
      ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
      file(url.substr(prefix.size()), "page");
    }
  }
  ASSERT_EQ(doc.at("buttons").size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(doc["buttons"][i].at("sprite"), "Logo" + std::to_string(i + 1));
    EXPECT_FALSE(doc["buttons"][i].at("answer").get<std::string>().empty());
  }
  // Exactly the address that is missing on purpose.
  EXPECT_EQ(missing, (std::set<std::string>{"images/conservas_2d.jpg"}));
}

TEST_F(DemoFairTest, CodePicturesScanBackToTheirText) {
  const json codes = load("codes.json").at("codes");
  std::set<std::string> barcodes;
  const json doc = load("import.json");
  for (const json& a : doc.at("articles")) barcodes.insert(a.at("barcode"));
  std::set<std::string> scanned_eans;
  for (const json& c : codes) {
    const Picture p = decode(read(dir() / c.at("file").get<std::string>()));
    const auto results = scan(p);
    // Exactly one code per picture; the ASSERT also guards the uses of results[0] below.
    ASSERT_EQ(results.size(), 1u) << c.at("file");
    EXPECT_TRUE(results[0].isValid());
    EXPECT_EQ(ZXing::ToString(results[0].format()), c.at("format").get<std::string>());
    EXPECT_EQ(results[0].text(), c.at("text").get<std::string>());
    // Collects what was scanned, not what the list claims, so the comparison at the end rests on
    // the pictures themselves.
    if (c.at("format") == "EAN-13") scanned_eans.insert(results[0].text());
  }
  EXPECT_EQ(scanned_eans, barcodes);  // every article's barcode has a scannable picture
}

TEST_F(DemoFairTest, TargetsFileListsEveryTargetWithItsLogo) {
  std::map<std::string, json> imported;
  const json doc = load("import.json");
  for (const json& e : doc.at("exhibitors"))
    for (const json& t : e.at("targets")) imported[t.at("id")] = t;
  const json targets = load("targets.json").at("targets");
  // With equal sizes, and at() below throwing for an unknown id, the list can neither drop a
  // target nor invent one, as long as its ids are distinct.
  ASSERT_EQ(targets.size(), imported.size());
  for (const json& t : targets) {
    const json& i = imported.at(t.at("id").get<std::string>());
    EXPECT_EQ(t.at("name"), i.at("name"));
    EXPECT_EQ(t.at("target_id"), i.at("target_id"));
    EXPECT_EQ(t.at("logo"), i.at("logo"));
    EXPECT_TRUE(fs::is_regular_file(dir() / t.at("logo").get<std::string>()));
  }
}

// Recognition by feature matching needs busy, high-contrast pictures that differ from each other.
TEST_F(DemoFairTest, LogosAreBusyAndDistinct) {
  std::vector<Picture> logos;
  // Kept in a variable because, before C++23, looping over load(...).at(...) directly would walk a
  // list whose temporary owner is already destroyed.
  const json targets = load("targets.json");
  for (const json& t : targets.at("targets"))
    logos.push_back(decode(read(dir() / t.at("logo").get<std::string>())));
  for (const Picture& p : logos) {
    int edges = 0;
    // Starts at 1 in both directions because each pixel is compared with its left and upper
    // neighbours.
    for (int y = 1; y < p.height; ++y)
      for (int x = 1; x < p.width; ++x) {
        const auto at = [&](int xx, int yy) {
          return p.grey[static_cast<std::size_t>(yy) * p.width + xx];
        };
        // Bytes are promoted to int, so the differences can be negative before abs. A pixel of 200
        // with 150 to its left and 185 above scores 50 + 15 = 65 and counts as an edge.
        if (std::abs(at(x, y) - at(x - 1, y)) + std::abs(at(x, y) - at(x, y - 1)) > 60) ++edges;
      }
    // One pixel in twenty must be an edge: more than 15360 for a 640 x 480 logo.
    EXPECT_GT(edges, p.width * p.height / 20);
  }
  // Compares each pair once. The inner loop indexes both pictures by the length of the first, so
  // it relies on all logos having the same size.
  for (std::size_t a = 0; a < logos.size(); ++a)
    for (std::size_t b = a + 1; b < logos.size(); ++b) {
      long diff = 0;
      for (std::size_t i = 0; i < logos[a].grey.size(); ++i)
        diff += std::abs(logos[a].grey[i] - logos[b].grey[i]);
      // The mean grey difference per pixel. Integer division drops the fraction, so a mean of 25.9
      // still fails and 26 is the least that passes.
      EXPECT_GT(diff / static_cast<long>(logos[a].grey.size()), 25) << a << " vs " << b;
    }
}

TEST_F(DemoFairTest, VideoIsAWellFormedMjpegAvi) {
  std::string video;
  const json doc = load("import.json");
  for (const json& e : doc.at("exhibitors"))
    for (const json& t : e.at("targets"))
      if (t.at("kind") == 12) video = read(dir() / t.at("asset_video").get<std::string>());
  ASSERT_GT(video.size(), 1000u);
  ASSERT_EQ(video.substr(0, 4), "RIFF");
  // The RIFF size leaves out the four letters and the size field itself, hence the 8.
  EXPECT_EQ(u32(video, 4) + 8, video.size());
  ASSERT_EQ(video.substr(8, 4), "AVI ");
  const std::size_t avih = video.find("avih");
  ASSERT_NE(avih, std::string::npos);
  // A chunk's data starts 8 bytes after its name; in the AVI main header the frame count is at
  // offset 16, the width at 32 and the height at 36.
  const std::uint32_t frames = u32(video, avih + 8 + 16), width = u32(video, avih + 8 + 32),
                      height = u32(video, avih + 8 + 36);
  EXPECT_GT(frames, 10u);
  // The stream header's data opens with the stream type, vids, followed directly by the codec,
  // MJPG.
  EXPECT_EQ(video.substr(video.find("strh") + 8, 8), "vidsMJPG");
  const std::size_t movi = video.find("movi");
  const std::size_t idx1 = video.find("idx1");
  ASSERT_NE(movi, std::string::npos);
  ASSERT_NE(idx1, std::string::npos);
  // Each index entry takes 16 bytes: chunk name, flags, offset and size, four bytes each. One
  // entry per frame is required.
  ASSERT_EQ(u32(video, idx1 + 4), frames * 16);
  for (std::uint32_t f = 0; f < frames; ++f) {
    const std::size_t entry = idx1 + 8 + f * 16;
    ASSERT_EQ(video.substr(entry, 4), "00dc");
    // Offsets count from the letters movi, not from the start of the file, so the first chunk
    // after them has offset 4.
    const std::size_t chunk = movi + u32(video, entry + 8);
    ASSERT_EQ(video.substr(chunk, 4), "00dc") << "index entry " << f;
    const std::uint32_t size = u32(video, entry + 12);
    // The index and the chunk's own header must agree on the size before it is used to cut out the
    // JPEG.
    ASSERT_EQ(u32(video, chunk + 4), size);
    const Picture p = decode(video.substr(chunk + 8, size));
    EXPECT_EQ(p.width, static_cast<int>(width)) << "frame " << f;
    EXPECT_EQ(p.height, static_cast<int>(height)) << "frame " << f;
  }
}

// The 3D targets' bundles load with the engine as the app loads them and pass the bundle check:
// the stand with all four behaviours, the bottle with rotation and zoom only.
TEST_F(DemoFairTest, BundlesLoadWithTheEngineAndPassTheCheck) {
  std::map<std::string, std::string> bundles;  // target name -> bundle file
  const json doc = load("import.json");
  for (const json& e : doc.at("exhibitors"))
    for (const json& t : e.at("targets"))
      if (t.at("kind") == 10) bundles[t.at("name")] = t.at("asset_android");
  ASSERT_EQ(bundles.size(), 2u);
  ASSERT_EQ(bundles.at("bodegas_logo"), "bundles/bodegas.bundle");
  for (const auto& [target, file] : bundles) {
    SCOPED_TRACE(file);
    const std::string data = read(dir() / file);
    // The span only points into data, which therefore has to live until the bundle and the report
    // are done with.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                                              data.size());
    std::string error;
    const auto bundle = engine::AssetBundle::loadFromMemory(bytes, &error);
    ASSERT_TRUE(bundle) << error;
    const auto& names = bundle->getAllAssetNames();
    ASSERT_EQ(names.size(), 2u);
    const auto model = bundle->loadModelAsset(names[0]);
    ASSERT_TRUE(model) << bundle->lastError();
    EXPECT_FALSE(model->textures().empty());

    const fairtools::BundleReport report = fairtools::check_bundle(bytes);
    EXPECT_TRUE(report.ok()) << fairtools::format_report(report, file);
    // Bounds on both sides: the model must be detailed enough to be a real test and stay within a
    // fixed limit.
    EXPECT_GE(report.triangles, 2000u);
    EXPECT_LE(report.triangles, 20000u);
    // Keeps only the steps that added a behaviour, in the report's order, so the comparisons below
    // check the order as well as the names.
    std::vector<std::string> added;
    for (const app::SettingsStep& s : report.steps)
      if (s.added) added.emplace_back(app::componentName(s.behaviour));
    if (target == "bodegas_logo") {
      EXPECT_EQ(added, (std::vector<std::string>{"ZoomTouch", "RotateTouch", "ClickAsset",
                                                 "AssetsOpenLinks"}));
      EXPECT_EQ(report.taps, (std::vector<std::string>{"Logo1 -> Value 1 -> plays Logo1Salta",
                                                       "Logo2 -> Value 2 -> plays Logo2Gira",
                                                       "Logo3 -> Value 3 -> plays Logo3Late"}));
      ASSERT_EQ(report.links.size(), 2u);
      for (const std::string& line : report.links) {  // each link opens a page that is served
        const std::string prefix = "http://127.0.0.1:8080/files/";
        const std::size_t at = line.find(prefix);
        ASSERT_NE(at, std::string::npos) << line;
        // Everything after the prefix is taken as the path, so the address has to be the last
        // thing on the report line.
        EXPECT_TRUE(fs::is_regular_file(dir() / line.substr(at + prefix.size()))) << line;
      }
      // The streamed text is evaluated only if the check fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    } else {
      EXPECT_EQ(added, (std::vector<std::string>{"ZoomTouch", "RotateTouch"}));
    }
  }
}

TEST_F(DemoFairTest, SameOptionsGiveTheSameBytes) {
  testsupport::TempFolder again;
  const auto files = fairtools::DemoFair().write(again.path());
  // The lists must match in order too; only then does the loop over one of them cover both runs.
  ASSERT_EQ(files, *files_);
  // The files are compared with == inside EXPECT_TRUE so that a mismatch prints the name and not
  // the binary contents.
  for (const std::string& rel : files)
    EXPECT_TRUE(read(dir() / rel) == read(again.path() / rel)) << rel << " differs";
}

TEST(DemoFairErrors, FailuresAreReportedWithTheirCause) {
  testsupport::TempFolder folder;
  // The temporary stream closes at the end of this statement, so the file exists before it is used
  // as an output folder below.
  std::ofstream(folder.path() / "plain-file") << "x";
  struct Case {
    fairtools::DemoFairOptions options;
    fs::path dir;
    std::string expected;
  } cases[] = {
      {{}, folder.path() / "plain-file", "plain-file"},
      {{"http://127.0.0.1:8080", folder.path() / "no-fonts"},
       folder.path() / "out",
       "cannot open font"},
  };
  // One case writes to a path that is a plain file, the other uses a font folder that does not
  // exist. The message must contain the expected part, and a case without an error does not stop
  // the next.
  for (const Case& c : cases) {
    try {
      fairtools::DemoFair(c.options).write(c.dir);
      ADD_FAILURE() << "no error for " << c.dir;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  // A bad address is a caller's mistake, refused by the constructor with another exception type;
  // write() is not reached.
  EXPECT_THROW(fairtools::DemoFair({"ftp://x"}), std::invalid_argument);
}

}  // namespace
