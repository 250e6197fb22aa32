// The recognition endpoint of a running server: logos registered from the content folder at
// import, stored in the database, loaded at start, and camera pictures posted over HTTP.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "server/content_folder.h"
#include "server/logo_registry.h"
#include "server/recognition/recognition_protocol.h"
#include "tests/server/http_client.h"
#include "tests/server/recognition/logo_frames.h"
#include "tests/server/running_server.h"
#include "tests/support/frames/placed_picture.h"
#include "tests/support/temp_folder.h"

namespace servertest {
namespace {

using nlohmann::json;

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
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(RecognitionEndpoint, FindsImportedLogosOnlyAndRefusesWhatIsNoPicture) {
  testsupport::TempFolder temp;
  const auto content = temp.path() / "content";
  writeFile(content / "logos/a.png", logoframes::logoPng(1));
  writeFile(content / "logos/b.png", logoframes::logoPng(2));
  writeFile(content / "logos/broken.png", "not a picture");
  fairserver::Content fair;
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
    auto store = fairserver::Store::open(db, 1);
    store->migrate();
    store->replaceContent(fair);
    std::vector<std::string> warnings;
    fairserver::ContentFolder folder(content);
    store->replaceLogos(fairserver::registerLogos(fair, folder, warnings));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0],
              "logo logos/broken.png of target tgt-broken: the picture is not a JPEG or PNG; not "
              "recognisable");
    EXPECT_EQ(warnings[1],
              "logo logos/missing.png of target tgt-missing: no such file in the content folder; "
              "not recognisable");
  }
  auto settings = RunningServer::settings(db, content);
  settings.limits.maxBodyBytes = 256 * 1024;
  RunningServer server(settings);
  HttpClient client;
  const std::string url = server.url(recognition::kPath);

  const HttpReply found = client.post(
      url, logoframes::greyJpeg(logoframes::frame(2, {.rotation = 20, .tilt = 0.2})), "image/jpeg");
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_EQ(found.header("content-type"), "application/json");
  const json answer = json::parse(found.body);
  EXPECT_EQ(answer[recognition::kResult], recognition::kFound);
  EXPECT_EQ(answer[recognition::kUniqueTargetId], "tgt-b");
  EXPECT_EQ(answer[recognition::kTargetName], "tgt-b logo");
  EXPECT_GE(answer[recognition::kTrackingRating].get<int>(), 3);
  EXPECT_FALSE(answer.contains(recognition::kMetadata));
  // Where the logo is: its picture on this server, and where its corners sit in the sent picture.
  EXPECT_EQ(answer[recognition::kLogoPicture], "/files/logos/b.png");
  const HttpReply picture = client.get(server.url(answer[recognition::kLogoPicture]));
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body, logoframes::logoPng(2));
  EXPECT_EQ(answer[recognition::kPictureSize], json::array({640, 480}));
  const auto h = answer[recognition::kHomography].get<std::vector<double>>();
  ASSERT_EQ(h.size(), 9u);
  cv::Mat shown(480, 640, CV_8UC3);
  const cv::Mat truth =
      testsupport::placePicture(shown, logoframes::logo(2), {320, 240}, 1, 0.2, 20);
  for (const auto& [u, v] : {std::pair(0.0, 0.0), {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
    const double w = h[6] * u + h[7] * v + h[8];
    std::vector<cv::Point2d> corner{{320 * u, 240 * v}}, expected;
    cv::perspectiveTransform(corner, expected, truth);
    EXPECT_NEAR((h[0] * u + h[1] * v + h[2]) / w, expected[0].x, 3) << u << "," << v;
    EXPECT_NEAR((h[3] * u + h[4] * v + h[5]) / w, expected[0].y, 3) << u << "," << v;
  }

  const HttpReply nothing =
      client.post(url, logoframes::greyJpeg(logoframes::emptyFrame(3)), "image/jpeg");
  EXPECT_EQ(nothing.status, 200);
  EXPECT_EQ(json::parse(nothing.body)[recognition::kResult], recognition::kNothingFound);

  const HttpReply junk = client.post(url, "hello", "image/jpeg");
  EXPECT_EQ(junk.status, 415);
  EXPECT_EQ(json::parse(junk.body)[recognition::kError], "the picture is not a JPEG or PNG");
  EXPECT_EQ(client.get(url).status, 405);
  // More than the server takes in a request body: refused before it is read.
  EXPECT_EQ(client.post(url, std::string(300 * 1024, 'x'), "image/jpeg").status, 413);
}

}  // namespace
}  // namespace servertest
