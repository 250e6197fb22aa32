/*
 * Exercises bundle packing and checking from settings text to finished program. One small glTF
 * model is built in memory. The tests then pack it with varied settings, check hand-made zip
 * files, reopen a packed bundle with the engine and run the command-line program on files in a
 * temporary folder. Expected names, counts and messages follow from that model, so changing its
 * nodes or clip changes what several tests expect. The settings cases expect a failure row or a
 * listed problem, and ok() only where neither is expected.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/model_asset.h"
#include "tests/support/temp_folder.h"
#include "tools/fair-bundle/bundle_pack.h"
#include "tools/fair-bundle/bundle_zip.h"
#include "tools/file_output.h"
#include "tools/gltf_writer.h"

namespace {

namespace fs = std::filesystem;
using fairtools::BundleReport;

// A small stand: a root with an animator (Value 1 plays "Salto"), "Logo1" with a box collider,
// "Logo2" without one, "Logo4" with a sphere collider.
std::vector<std::uint8_t> small_model() {
  fairtools::GltfWriter gltf;
  const int material = gltf.addMaterial("m", {1, 0.5, 0.2, 1});
  fairtools::MeshBuilder box;
  box.box({0, 0, 0}, {0.2f, 0.2f, 0.02f});
  // The three logo nodes share this mesh and each use counts in full: 3 x 12 triangles make the 36
  // that the report test expects.
  const int mesh = gltf.addMesh("box", box, material);
  // The root goes in first because its children name it by the index returned here. The animator
  // maps only "1" to a clip, so a tap that sets Value 4 has nothing to play.
  const int root = gltf.addNode(
      {.name = "Stand",
       .extras = {{"animator", {{"parameter", "Value"}, {"clips", {{"1", "Salto"}}}}}}});
  const int logo1 = gltf.addNode(
      {.name = "Logo1",
       .parent = root,
       .mesh = mesh,
       .extras = {
           {"collider", {{"type", "box"}, {"center", {0, 0, 0}}, {"size", {0.2, 0.2, 0.02}}}}}});
  gltf.addNode({.name = "Logo2", .parent = root, .mesh = mesh, .translation = {0.3f, 0, 0}});
  // The sphere gives no center on purpose: the report test expects it to come out as (0, 0, 0).
  gltf.addNode({.name = "Logo4",
                .parent = root,
                .mesh = mesh,
                .translation = {-0.3f, 0, 0},
                .extras = {{"collider", {{"type", "sphere"}, {"radius", 0.1}}}}});
  // Two keys, at 0 and 0.5 seconds, with three values each: Logo1 rises by 0.2 along y. The
  // channel has to carry the clip name the animator refers to.
  gltf.addChannel("Salto", logo1, "translation", {0, 0.5f}, {0, 0, 0, 0, 0.2f, 0});
  return gltf.glb();
}

std::vector<std::uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// An absent failure becomes "", the same mark the case table uses for "no failure expected", so
// the two compare directly.
std::string row_of(const BundleReport& r) {
  return r.failure ? r.failure->row : "";
}

// Joins the problems so that one search covers them all. The line breaks keep a searched text from
// matching across two neighbours.
std::string all_problems(const BundleReport& r) {
  std::string out;
  for (const auto& p : r.problems) out += p + "\n";
  return out;
}

// Runs each settings text through pack_bundle, which reports what is wrong, and through
// pack_checked_bundle, which must throw for the same input whenever the report is not ok.
TEST(FairBundleTest, SettingsAreCheckedAgainstTheModelAsTheAppLoadsIt) {
  const std::vector<std::uint8_t> glb = small_model();
  struct Case {
    const char* what;
    std::string settings;
    std::string row;      // the failure row id, "" for none
    std::string problem;  // a text the problems hold, "" for none
  };
  // Both prefixes end in a comma, so a case adds "{" before and further members after. The "Stand"
  // case thereby names mainGameObject twice, and its expected row comes out only if the later
  // value wins.
  const std::string tap = R"("clickAssetBundle":true,"mainGameObject":"Model",)";
  const std::string link = R"("openUrl":true,"mainGameObject":"Model",)";
  // Logo4 takes the fourth link, which is why the working list has three empty entries before its
  // address and a list of one gives "picks link 4 of 1". The javascript case needs the R"j(
  // delimiter because its text contains )" and would end a plain raw string early.
  const Case cases[] = {
      {"everything works",
       R"({"zoomIsActive":true,"zoomSpeed":"0.02","rotateObjectWhitTouch":true,
           "touchRotateAxys":{"x":false,"y":true,"z":false},"clickAssetBundle":true,
           "clickThisObjectAndAnimate":{"collidersNames":["Logo1"]},"openUrl":true,
           "urlToOpen":{"colliders":["Logo4"],"url":["","","","https://example.org/a"]},
           "mainGameObject":"Model"})",
       "", ""},
      {"a tappable part without a collider",
       "{" + tap + R"("clickThisObjectAndAnimate":{"collidersNames":["Logo1","Logo2"]}})", "",
       "\"Logo2\" has no collider"},
      {"a tappable part that is not there",
       "{" + tap + R"("clickThisObjectAndAnimate":{"collidersNames":["Logo9"]}})", "name-not-found",
       ""},
      {"the root's own glTF name is not shown", "{" + tap + R"("mainGameObject":"Stand",
           "clickThisObjectAndAnimate":{"collidersNames":["Logo1"]}})",
       "tap-main-object-not-found", ""},
      {"a link part without its link",
       "{" + link + R"("urlToOpen":{"colliders":["Logo4"],"url":["https://example.org/a"]}})", "",
       "picks link 4 of 1"},
      {"a link the browser never opens",
       "{" + link +
           R"j("urlToOpen":{"colliders":["Logo4"],"url":["","","","javascript:alert(1)"]}})j",
       "", "not an http or https address"},
      {"a rotation object that is not there",
       R"({"rotateObjectWhitTouch":true,"mainGameObject":"Modelo",
           "touchRotateAxys":{"x":true,"y":true,"z":true}})",
       "", "would stay inert"},
      {"settings that are not JSON", "{zoom", "not-an-object", ""},
      {"a link list without links", "{" + link + R"("urlToOpen":{"colliders":["Logo4"]}})",
       "member-lacking", ""},
      {"a flag that is a string", R"({"openUrl":"yes"})", "flag-not-boolean", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BundleReport r = fairtools::pack_bundle("stand", glb, c.settings).report;
    EXPECT_EQ(row_of(r), c.row) << (r.failure ? r.failure->message : "");
    // Cases that expect a failure row leave the problem text empty, so they also require that
    // nothing was added to the problem list.
    if (c.problem.empty())
      EXPECT_TRUE(r.problems.empty()) << all_problems(r);
    else
      EXPECT_NE(all_problems(r).find(c.problem), std::string::npos) << all_problems(r);
    // Either kind of finding must make ok() false, even a problem that comes without a failure
    // row.
    EXPECT_EQ(r.ok(), c.row.empty() && c.problem.empty());
    if (!r.ok()) {
      EXPECT_THROW(fairtools::pack_checked_bundle("stand", glb, c.settings),
                   fairtools::BundleRefused);
    }
  }
}

TEST(FairBundleTest, TheReportSaysWhatEachPartDoes) {
  const BundleReport r =
      fairtools::pack_bundle("stand", small_model(),
                             R"({"clickAssetBundle":true,"mainGameObject":"Model",
          "clickThisObjectAndAnimate":{"collidersNames":["Logo1","Logo4"]},"openUrl":true,
          "urlToOpen":{"colliders":["Logo4","Logo1"],"url":["https://a.example","","",""]}})")
          .report;
  // The bundle name "stand" gives both asset names, while the root keeps its glTF name "Stand".
  // The settings address that same root as "Model".
  EXPECT_EQ(r.assetNames,
            (std::vector<std::string>{"assets/stand.prefab.glb", "assets/stand.json"}));
  EXPECT_EQ(r.rootName, "Stand");
  EXPECT_EQ(r.objects, 4u);
  EXPECT_EQ(r.triangles, 36u);
  // The digit in a part's name selects the value, here 1 and 4, and the animator then decides
  // whether a clip belongs to it.
  EXPECT_EQ(r.taps, (std::vector<std::string>{"Logo1 -> Value 1 -> plays Salto",
                                              "Logo4 -> Value 4 -> plays nothing"}));
  // Links are listed in the order of the settings, Logo4 first, and not in the order of the nodes.
  // An empty fourth entry is reported as opening nothing.
  EXPECT_EQ(r.links, (std::vector<std::string>{"Logo4 -> link 4 is empty: opens nothing",
                                               "Logo1 -> link 1: https://a.example"}));
  // Stops the test here on a wrong count, since the next lines read index 1.
  ASSERT_EQ(r.colliders.size(), 2u);
  EXPECT_EQ(r.colliders[1].object, "Logo4");
  EXPECT_EQ(r.colliders[1].shape, "sphere center (0, 0, 0) radius 0.1");
  const std::string text = fairtools::format_report(r, "stand.bundle");
  EXPECT_NE(text.find("result: the app shows the model"), std::string::npos) << text;
}

// Feeds raw bytes to check_bundle. An archive that is refused as a whole is expected as retried,
// one that opens but lacks a usable asset as abandoned.
TEST(FairBundleTest, BundlesTheAppCannotUse) {
  const std::vector<std::uint8_t> glb = small_model();
  const std::vector<std::uint8_t> settings = bytes(R"({"zoomIsActive":false})");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::string row;
    app::SettingsFailureKind kind;
  };
  using K = app::SettingsFailureKind;
  // Each case breaks one thing and keeps the rest usable, so the row can be traced to it. The .txt
  // case holds the same valid model bytes and fails through its file ending alone.
  const Case cases[] = {
      {"not a zip", bytes("PK not really"), "no-bundle", K::kRetried},
      {"an entry that leaves its folder",
       fairtools::zip_entries({{"../stand.prefab.glb", glb}, {"assets/stand.json", settings}}),
       "no-bundle", K::kRetried},
      {"no model asset", fairtools::zip_entries({{"assets/stand.json", settings}}),
       "no-model-asset", K::kAbandoned},
      {"a dot in the folder hides the model",
       fairtools::zip_entries(
           {{"assets/v1.2/stand.prefab.glb", glb}, {"assets/stand.json", settings}}),
       "no-model-asset", K::kAbandoned},
      {"a model that is no glTF",
       fairtools::zip_entries(
           {{"assets/stand.prefab.glb", bytes("glTF?")}, {"assets/stand.json", settings}}),
       "model-not-loadable", K::kAbandoned},
      {"a model asset that is a text, not a scene object",
       fairtools::zip_entries({{"assets/stand.prefab.txt", glb}, {"assets/stand.json", settings}}),
       "model-not-loadable", K::kAbandoned},
      {"no settings asset", fairtools::zip_entries({{"assets/stand.prefab.glb", glb}}),
       "no-settings-asset", K::kAbandoned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BundleReport r = fairtools::check_bundle(c.data);
    // Has to be an ASSERT: the checks below dereference the failure.
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->row, c.row) << r.failure->message;
    EXPECT_EQ(r.failure->kind, c.kind);
    EXPECT_FALSE(r.failure->message.empty());
  }
}

TEST(FairBundleTest, PackedBundlesLoadWithTheEngineAndRepeatByteForByte) {
  const std::vector<std::uint8_t> glb = small_model();
  const auto a = fairtools::pack_checked_bundle("stand", glb, "{}").bytes;
  EXPECT_EQ(a, fairtools::pack_checked_bundle("stand", glb, "{}").bytes);
  {  // zip entry times are local times: another time zone must not change a byte
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate what getenv returned. Afterwards the old
    // pointer is only tested for null, which tells an unset TZ from an empty one when it is
    // restored.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    EXPECT_EQ(a, fairtools::pack_checked_bundle("stand", glb, "{}").bytes);
    old ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
  }
  // The model, the first entry, is stored (method 0 in its local header) to be read in place.
  ASSERT_GT(a.size(), 10u);
  // Bytes 8 and 9 of a zip's local header hold the compression method, low byte first. The size
  // check above makes both readable.
  EXPECT_EQ(a[8] | a[9] << 8, 0);
  std::string error;
  const auto bundle = engine::AssetBundle::loadFromMemory(a, &error);
  ASSERT_TRUE(bundle) << error;
  ASSERT_TRUE(bundle->loadModelAsset("assets/stand.prefab.glb")) << bundle->lastError();
  EXPECT_EQ(bundle->loadTextAsset("assets/stand.json")->text(), "{}");
  // These names must be refused by pack_bundle itself with invalid_argument, not listed in a
  // report: empty, with a dot, with a slash, leading out of the folder, and outside ASCII.
  for (const char* bad : {"", "a.b", "a/b", "../x", "ñ"})
    EXPECT_THROW(fairtools::pack_bundle(bad, glb, "{}"), std::invalid_argument) << bad;
}

// The command line: exit codes, and nothing written when a pack is refused.
TEST(FairBundleTest, CommandLine) {
  testsupport::TempFolder dir;
  // The second dot in "stand.v2.glb" matters: the bundle name is expected to be "stand", as the
  // asset path checked below shows. The "out" folder is not created here, so a successful pack has
  // to make it.
  const fs::path model = dir.path() / "stand.v2.glb", good = dir.path() / "good.json",
                 bad = dir.path() / "bad.json", out = dir.path() / "out" / "stand.bundle";
  fairtools::write_file(model, small_model());
  fairtools::write_file(good, std::string_view(R"({"rotateObjectWhitTouch":true,
      "mainGameObject":"Model","touchRotateAxys":{"x":false,"y":true,"z":false}})"));
  // Turns zoom on without the zoomSpeed that the working settings above pair with it.
  fairtools::write_file(bad, std::string_view(R"({"zoomIsActive":true,"mainGameObject":"Model"})"));
  // Runs the program through the shell with its error stream merged in, so messages from either
  // stream can be searched. The output string is replaced on each call, not extended.
  const auto run = [&](const std::string& args, std::string* output = nullptr) {
    const std::string command = std::string(FAIR_BUNDLE_PROGRAM) + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    // Called after reading to the end of the output, so the program can write everything before
    // its status is collected.
    const int status = ::pclose(pipe);
    if (output) *output = text;
    // A program ended by a signal has no exit code and gives -1, which equals none of the expected
    // codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string text;
  // Exit code 1 means the input was read and refused, 2 that the call itself could not be carried
  // out, as with a missing file, a bad name or an unknown command.
  EXPECT_EQ(run("pack " + model.string() + " " + bad.string() + " -o " + out.string(), &text), 1);
  EXPECT_NE(text.find("companion-missing"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(out));

  EXPECT_EQ(run("pack " + model.string() + " " + good.string() + " -o " + out.string(), &text), 0)
      << text;
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(run("check " + out.string(), &text), 0) << text;
  EXPECT_NE(text.find("assets/stand.prefab.glb  (model asset)"), std::string::npos) << text;
  EXPECT_NE(text.find("RotateTouch: on \"Model\", axes y"), std::string::npos) << text;

  EXPECT_EQ(run("check " + model.string(), &text), 1);  // a .glb is no zip
  EXPECT_NE(text.find("retried (no-bundle)"), std::string::npos) << text;
  EXPECT_EQ(run("check " + (dir.path() / "missing.bundle").string()), 2);
  EXPECT_EQ(
      run("pack " + model.string() + " " + good.string() + " -o " + out.string() + " --name a.b"),
      2);
  EXPECT_EQ(run("unpack"), 2);
}

}  // namespace
