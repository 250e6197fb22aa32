// The recognition endpoint of a running server: logos registered from the content folder at
// import, stored in the database, loaded off the serving threads at start and again after an
// import, and camera pictures posted over HTTP.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <thread>

#include "server/content_file.h"
#include "server/content_folder.h"
#include "server/logo_registry.h"
#include "server/recognition/recognition_protocol.h"
#include "tests/server/database_test.h"
#include "tests/server/http_client.h"
#include "tests/server/recognition/logo_frames.h"
#include "tests/server/running_server.h"
#include "tests/support/frames/placed_picture.h"
#include "tests/support/temp_folder.h"

namespace servertest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Posts `picture` until the server has built its logos' index (503 until then).
HttpReply recognizeWhenReady(HttpClient& client, const std::string& url,
                             const std::string& picture) {
  // The limit keeps a server that never gets ready from hanging the test. In that case the last
  // 503 is returned, and the caller's check of the reply fails.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  HttpReply reply = client.post(url, picture, "image/jpeg");
  while (reply.status == 503 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    reply = client.post(url, picture, "image/jpeg");
  }
  return reply;
}

// A null `logo` leaves the target without one, which is different from naming a file that does not
// exist. The name built here, such as "tgt-b logo", is what the recognition answer must give back.
fairserver::Target target(const std::string& id, std::int64_t targetId, const char* logo) {
  fairserver::Target t;
  t.uniqueId = id;
  t.name = id + " logo";
  t.targetId = targetId;
  t.kind = 11;
  if (logo) t.logo = logo;
  return t;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary: it is closed at the end of the statement, so the bytes are in place
  // before the next step reads them.
  std::ofstream(file, std::ios::binary) << bytes;
}

// Follows two logos from the content folder to the HTTP answer: registration into the database,
// start of the server, a recognised frame with its geometry, and then the requests that find
// nothing or are refused.
TEST(RecognitionEndpoint, FindsImportedLogosOnlyAndRefusesWhatIsNoPicture) {
  testsupport::TempFolder temp;
  const auto content = temp.path() / "content";
  writeFile(content / "logos/a.png", logoframes::logoPng(1));
  writeFile(content / "logos/b.png", logoframes::logoPng(2));
  writeFile(content / "logos/broken.png", "not a picture");
  fairserver::Content fair;
  // Five targets for the outcomes of registration: two good logos, one that is no picture, one
  // whose file is missing and one without a logo. Only the third and fourth deserve a warning, as
  // having no logo is normal.
  fair.exhibitors.push_back(
      {"ex1",
       "Exhibitor",
       std::nullopt,
       {target("tgt-a", 1, "logos/a.png"), target("tgt-b", 2, "logos/b.png"),
        target("tgt-broken", 3, "logos/broken.png"), target("tgt-missing", 4, "logos/missing.png"),
        target("tgt-none", 5, nullptr)},
       {}});
  const std::string db = "sqlite:" + (temp.path() / "fair.db").string();
  {
    // The inner block ends this store's life before the server opens the same database.
    auto store = fairserver::Store::open(db, 1);
    store->migrate();
    store->replaceContent(fair);
    std::vector<std::string> warnings;
    fairserver::ContentFolder folder(content);
    store->replaceLogos(fairserver::registerLogos(fair, folder, warnings));
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0],
              "logo logos/broken.png of target tgt-broken: the picture is not a JPEG or PNG; not "
              "recognisable");
    EXPECT_EQ(warnings[1],
              "logo logos/missing.png of target tgt-missing: no such file in the content folder; "
              "not recognisable");
  }
  auto settings = RunningServer::settings(db, content);
  // Lowered so that a 300 KiB body is too large while the grey camera frames still fit.
  settings.limits.maxBodyBytes = 256 * 1024;
  RunningServer server(settings);
  HttpClient client;
  const std::string url = server.url(recognition::kPath);

  // Rotation 20, tilt 0.2 and the default scale of 1 are used again below to work out the true
  // corners; change them in both places.
  const HttpReply found = recognizeWhenReady(
      client, url, logoframes::greyJpeg(logoframes::frame(2, {.rotation = 20, .tilt = 0.2})));
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_EQ(found.header("content-type"), "application/json");
  const json answer = json::parse(found.body);
  EXPECT_EQ(answer[recognition::kResult], recognition::kFound);
  EXPECT_EQ(answer[recognition::kUniqueTargetId], "tgt-b");
  EXPECT_EQ(answer[recognition::kTargetName], "tgt-b logo");
  EXPECT_GE(answer[recognition::kTrackingRating].get<int>(), 3);
  // target() sets no metadata, and the key must then be absent, not null.
  EXPECT_FALSE(answer.contains(recognition::kMetadata));
  // Where the logo is: its picture on this server, and where its corners sit in the sent picture.
  EXPECT_EQ(answer[recognition::kLogoPicture], "/files/logos/b.png");
  // The answer gives a path on this server, so it is fetched through url(). Logo 2 is drawn from
  // its seed alone, so drawing it again yields the very bytes that were stored.
  const HttpReply picture = client.get(server.url(answer[recognition::kLogoPicture]));
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body, logoframes::logoPng(2));
  EXPECT_EQ(answer[recognition::kPictureSize], json::array({640, 480}));
  // Nine numbers, row by row, that take a point of the logo to a pixel of the sent picture. The
  // logo's own coordinates run from 0 to 1 on both sides.
  const auto h = answer[recognition::kHomography].get<std::vector<double>>();
  ASSERT_EQ(h.size(), 9u);
  cv::Mat shown(480, 640, CV_8UC3);
  // Places the same logo again just for the transform it returns; the picture itself is not used.
  // The centre and the view's numbers match those of the frame that was sent.
  const cv::Mat truth =
      testsupport::placePicture(shown, logoframes::logo(2), {320, 240}, 1, 0.2, 20);
  for (const auto& [u, v] : {std::pair(0.0, 0.0), {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
    // The perspective divisor. For the corner (1, 1) it is h[6] + h[7] + h[8], and both
    // coordinates are divided by it.
    const double w = h[6] * u + h[7] * v + h[8];
    // `truth` expects logo pixels, so (1, 1) becomes (320, 240). The two results may differ by 3
    // pixels, as the server estimates its transform from features in a compressed picture.
    std::vector<cv::Point2d> corner{{320 * u, 240 * v}}, expected;
    cv::perspectiveTransform(corner, expected, truth);
    EXPECT_NEAR((h[0] * u + h[1] * v + h[2]) / w, expected[0].x, 3) << u << "," << v;
    EXPECT_NEAR((h[3] * u + h[4] * v + h[5]) / w, expected[0].y, 3) << u << "," << v;
  }

  const HttpReply nothing =
      client.post(url, logoframes::greyJpeg(logoframes::emptyFrame(3)), "image/jpeg");
  EXPECT_EQ(nothing.status, 200);
  EXPECT_EQ(json::parse(nothing.body)[recognition::kResult], recognition::kNothingFound);

  // Declared as JPEG but plain text: the bytes decide, not the content type.
  const HttpReply junk = client.post(url, "hello", "image/jpeg");
  EXPECT_EQ(junk.status, 415);
  EXPECT_EQ(json::parse(junk.body)[recognition::kError], "the picture is not a JPEG or PNG");
  EXPECT_EQ(client.get(url).status, 405);
  // More than the server takes in a request body: refused before it is read.
  EXPECT_EQ(client.post(url, std::string(300 * 1024, 'x'), "image/jpeg").status, 413);
}

// The content with targets showing logos 1, 2, 3 (files logos/1.png …) for the numbers given.
fairserver::Content logoContent(std::initializer_list<int> logos) {
  fairserver::Content fair;
  fairserver::Exhibitor e{"ex1", "Exhibitor", std::nullopt, {}, {}};
  for (int n : logos) {
    const std::string file = "logos/" + std::to_string(n) + ".png";
    // One number serves as file name, id and target id, so a result such as "tgt-3" tells which
    // picture was recognised.
    e.targets.push_back(target("tgt-" + std::to_string(n), n, file.c_str()));
    e.targets.back().assetJpg = file;  // an image target shows a picture
  }
  fair.exhibitors.push_back(e);
  return fair;
}

// `fair-server import` as an organiser runs it, beside the running server.
void importWithTheProgram(const std::filesystem::path& folder, const std::string& db,
                          const fairserver::Content& content) {
  const auto file = folder / "fair.json";
  writeFile(file, fairserver::ContentFile::serialize(content));
  // The quotes keep a path with spaces one argument, and 2>&1 adds the program's error text to the
  // output shown when the import fails.
  const std::string command = std::string(FAIR_SERVER_EXE) + " --db '" + db + "' --content '" +
                              (folder / "content").string() + "' import '" + file.string() +
                              "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  // A failed ASSERT leaves this function only, not the test that called it; the test then goes on
  // and fails at its next check.
  ASSERT_NE(pipe, nullptr);
  std::string output;
  // The output is read to its end before pclose(): a program still writing into a pipe nobody
  // empties could block, and pclose() would wait for it.
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // A wait status, not an exit code: the program must have ended by itself, and with 0.
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

// Reduces an answer to one word to compare: the target's id when a logo was found, otherwise the
// result itself. The HTTP status is not looked at, so a 503 comes out as the refused result.
std::string resultOf(const HttpReply& reply) {
  const json answer = json::parse(reply.body);
  return answer[recognition::kResult] == recognition::kFound
             ? answer[recognition::kUniqueTargetId].get<std::string>()
             : answer[recognition::kResult].get<std::string>();
}

// The parametrised fixture brings the temporary folder `temp_` and the database address `db_` that
// the importing program and the server share.
class RecognitionReload : public DatabaseTest {};

// The running server notices the import, builds the new index beside the one in use and swaps
// it in: every answer meanwhile comes from one whole index (the old or the new), none waits.
TEST_P(RecognitionReload, AnImportReachesTheRunningServerWithoutARestart) {
  // All three pictures are in the folder from the start, so a later change in the answers can come
  // only from the import and not from a file appearing.
  for (int n : {1, 2, 3})
    writeFile(temp_.path() / "content/logos" / (std::to_string(n) + ".png"),
              logoframes::logoPng(n));
  importWithTheProgram(temp_.path(), db_, logoContent({1, 2}));
  RunningServer server(RunningServer::settings(db_, temp_.path() / "content"));
  HttpClient client;
  const std::string url = server.url(recognition::kPath);
  const std::string two = logoframes::greyJpeg(logoframes::frame(2, {.rotation = 10}));
  const std::string three = logoframes::greyJpeg(logoframes::frame(3, {.tilt = 0.2, .scene = 1}));
  ASSERT_EQ(resultOf(recognizeWhenReady(client, url, two)), "tgt-2");
  // The state before: logo 3 is unknown. Without this check the loop below could succeed with no
  // reload at all.
  ASSERT_EQ(resultOf(client.post(url, three, "image/jpeg")), recognition::kNothingFound);

  // Logo 2 goes, logo 3 comes.
  importWithTheProgram(temp_.path(), db_, logoContent({1, 3}));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string seen;
  while (seen != "tgt-3" && std::chrono::steady_clock::now() < deadline) {
    const HttpReply reply = client.post(url, three, "image/jpeg");
    // A 503 fails here, so recognition must keep answering while the new index is built.
    ASSERT_EQ(reply.status, 200) << reply.body;
    seen = resultOf(reply);
    // The old index knows logos 1 and 2, the new one 1 and 3. For this picture the only right
    // answers are therefore nothing or "tgt-3".
    ASSERT_TRUE(seen == "tgt-3" || seen == recognition::kNothingFound) << seen;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(seen, "tgt-3");
  // A logo no longer registered is never answered.
  EXPECT_EQ(resultOf(client.post(url, two, "image/jpeg")), recognition::kNothingFound);
}

// A TEST_P body runs only through an instantiation of its fixture.
FAIR_BOTH_DATABASES(RecognitionReload);

// A store whose loading of the logos waits until the test lets it go: a build that takes long.
class SlowLogoStore : public fairserver::Store {
 public:
  // Keeps a reference and passes the other calls straight on, so the wrapped store must outlive
  // this one and a server on top can do everything but load logos.
  explicit SlowLogoStore(fairserver::Store& store) : store_(store) {}
  void release() {
    {
      // The flag changes under the mutex, so a waiter cannot check it, miss the notification and
      // then sleep for good.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    go_.notify_all();
  }

  std::vector<fairserver::StoredLogo> loadLogos() override {
    std::unique_lock lock(mutex_);
    // The predicate covers both orders: a load that starts after release() does not wait, and a
    // spurious wake-up goes back to sleep. The flag is not reset, so later loads run through.
    go_.wait(lock, [this] { return released_; });
    return store_.loadLogos();
  }
  int migrate() override { return store_.migrate(); }
  int schemaVersion() override { return store_.schemaVersion(); }
  void replaceContent(const fairserver::Content& c) override { store_.replaceContent(c); }
  fairserver::Content loadContent() override { return store_.loadContent(); }
  std::optional<fairserver::Target> findTarget(const std::string& id) override {
    return store_.findTarget(id);
  }
  std::optional<fairserver::Article> findArticle(const std::string& barcode) override {
    return store_.findArticle(barcode);
  }
  std::optional<fairserver::Button> findButton(const std::string& sprite) override {
    return store_.findButton(sprite);
  }
  std::vector<fairserver::Product> findProducts(const std::string& key) override {
    return store_.findProducts(key);
  }
  using Store::record;
  // Overriding one record() hides the base class's other overloads of that name; the using
  // declaration makes them callable again.
  void record(const std::vector<fairserver::Event>& events) override { store_.record(events); }
  std::vector<fairserver::StatRow> stats() override { return store_.stats(); }
  std::string sessionKey(const std::string& candidate) override {
    return store_.sessionKey(candidate);
  }
  void replaceLogos(const std::vector<fairserver::StoredLogo>& logos) override {
    store_.replaceLogos(logos);
  }
  void importContent(const fairserver::Content& content,
                     const std::vector<fairserver::StoredLogo>& logos) override {
    store_.importContent(content, logos);
  }
  std::int64_t contentGeneration() override { return store_.contentGeneration(); }
  std::string description() const override { return store_.description(); }

 private:
  fairserver::Store& store_;
  std::mutex mutex_;
  std::condition_variable go_;
  // Guarded by mutex_.
  bool released_ = false;
};

// Holds the load of the logos back, so the time before the index exists lasts as long as the test
// needs and no sleep has to hit it by luck.
TEST(RecognitionEndpoint, ServesAtOnceAndAnswers503WhileTheLogosIndexIsBuilt) {
  testsupport::TempFolder temp;
  writeFile(temp.path() / "content/logos/1.png", logoframes::logoPng(1));
  const std::string db = "sqlite:" + (temp.path() / "fair.db").string();
  importWithTheProgram(temp.path(), db, logoContent({1}));
  auto store = fairserver::Store::open(db, 2);
  // Declared in order of use: the server refers to `slow` and `slow` to the store. They are
  // destroyed in the reverse order, so none is left with a dead reference.
  SlowLogoStore slow(*store);
  fairserver::FairServer server(RunningServer::settings(db, temp.path() / "content"), slow);
  // Let go however the test ends, before the server (whose stop waits for the load) goes.
  struct ReleaseAtEnd {
    SlowLogoStore& store;
    ~ReleaseAtEnd() { store.release(); }
  } releaseAtEnd{slow};
  server.start();
  HttpClient client;
  // Answered while the load is still blocked, which shows that start() does not wait for the
  // logos.
  EXPECT_EQ(client.get(server.httpUrl() + "/health").status, 200);
  const std::string one = logoframes::greyJpeg(logoframes::frame(1, {}));
  // Posted directly and not through recognizeWhenReady(), which would retry the 503 this test is
  // about. loadLogos() cannot return before release(), so the index cannot be ready yet.
  const HttpReply starting = client.post(server.httpUrl() + recognition::kPath, one, "image/jpeg");
  EXPECT_EQ(starting.status, 503);
  EXPECT_EQ(starting.header("retry-after"), "1");
  EXPECT_EQ(json::parse(starting.body)[recognition::kResult], recognition::kRefused);
  EXPECT_EQ(json::parse(starting.body)[recognition::kError],
            "the logo recognition is starting: its index of the registered logos is being "
            "built; try again in a moment");
  slow.release();
  // The index is built after the release on another thread, so this request may meet a few more
  // 503 replies and has to poll.
  EXPECT_EQ(resultOf(recognizeWhenReady(client, server.httpUrl() + recognition::kPath, one)),
            "tgt-1");
  server.stop();
}

}  // namespace
}  // namespace servertest
