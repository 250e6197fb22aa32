// The road of a recognised logo: search result → 0.1 s → post → record read → "/JsonData" →
// dispatch → picture fetched, cached and shown; the same logo again shows from the cache.
#include <gtest/gtest.h>

#include "app/shared/storage_layout.h"
#include "ar/cloud_recognition_service.h"
#include "engine/assets/image_encoding.h"
#include "engine/assets/texture.h"
#include "engine/core/log.h"
#include "engine/render/components_in_children.h"
#include "engine/storage/file_store.h"
#include "tests/app/ar/scan_screen.h"

using apptest::ScanScreen;
using engine::FileStore;
using testsupport::Reply;

namespace {

// A picture of one colour; the tests compare its encoded bytes with the cached file and its size
// with the texture on screen.
std::string jpegOf(int width, int height) {
  auto texture = engine::Texture::create(width, height);
  texture->fill({200, 120, 40, 255});
  auto bytes = engine::encodeJpeg(*texture);
  return std::string(bytes.begin(), bytes.end());
}

// Builds the server's record around one picture address. The address goes into the JSON unescaped,
// so it must hold no quotes or backslashes. The value 11 is the one expected later under "AwType".
std::string imageRecord(const std::string& pictureUrl) {
  return R"({"data":{"TargetId":101,"AwarenessType":11,"AssetJPG":")" + pictureUrl +
         R"("},"status":"ok"})";
}

TEST(RoadOfARecognisedLogo, FromSearchResultToTheCachedPictureOnScreen) {
  ScanScreen screen;
  const std::string picture = jpegOf(64, 48);
  const std::string record = imageRecord(screen.server.url("/files/images/olmuhle_2d.jpg"));
  screen.server.route("/target/submit", Reply{.body = "ok"});
  screen.server.route("/record", Reply{.body = record, .contentType = "application/json"});
  // The body is sent in pieces of a quarter, 20 ms apart, so that several frames run during the
  // download and the progress label can be seen at values in between.
  screen.server.route("/files/images/olmuhle_2d.jpg",
                      Reply{.body = picture,
                            .contentType = "image/jpeg",
                            .trickleChunk = picture.size() / 4,
                            .trickleEvery = std::chrono::milliseconds(20)});

  screen.press("ClickOnScreenToScan");
  EXPECT_TRUE(screen.shown("loaderWaiting"));
  // Pushes the search result and runs the frame that delivers it, which is frame 1 of the count
  // used below.
  screen.recognise("a1b2", "olmuhle logo");
  EXPECT_EQ(screen.text("cloudTargetInfo"),
            "Name: olmuhle logo\nRating: ★★★☆☆\nMetaData: stand B12\nTarget Id: a1b2");
  // Delivering a result ends the search, so a second result cannot arrive while this one is being
  // handled.
  EXPECT_FALSE(
      screen.object("CloudRecognition").getComponent<ar::CloudRecognitionService>()->searching());
  screen.status(ar::TrackingStatus::Tracked);
  EXPECT_TRUE(screen.shown("btnScreenshot"));
  EXPECT_EQ(screen.text("txtScan"), "");

  // The exchange starts 0.1 s (6 frames) after the frame that delivered the result; two of
  // those frames have run.
  testsupport::runFrames(screen.runtime, 3);
  EXPECT_EQ(screen.runtime.web().inFlight(), 0u);
  screen.runtime.frame();
  EXPECT_EQ(screen.runtime.web().inFlight(), 0u);
  // The result came in frame 1, the tracking status used frame 2, and the runs above took frames 3
  // to 6 with nothing sent. Frame 7 is six frames after the result and sends the first request.
  screen.runtime.frame();
  EXPECT_EQ(screen.runtime.web().inFlight(), 1u);

  std::vector<std::string> percentages;
  // The server answers in real time, so frames are run until the plane has a texture and not for a
  // fixed number. Along the way the label's distinct successive values are collected.
  ASSERT_TRUE(testsupport::runUntilReal(screen.runtime, [&] {
    const std::string p = screen.text("loader/txtLoader");
    // Many frames see the same percentage; keeping a value only when it differs from the last one
    // leaves a short list that can be printed on failure.
    if (!p.empty() && (percentages.empty() || percentages.back() != p)) percentages.push_back(p);
    return screen.planeTexture() != nullptr;
  }));
  ASSERT_EQ(screen.server.requestsTo("/target/submit").size(), 1u);
  // The body is form-encoded, which turns the space in the name into a plus sign.
  EXPECT_EQ(screen.server.requestsTo("/target/submit")[0].body, "id=a1b2&name=olmuhle+logo");
  EXPECT_EQ(screen.server.requestsTo("/record").size(), 1u);
  EXPECT_EQ(FileStore::readAllText(screen.dataFile("/JsonData")), record);
  EXPECT_EQ(screen.runtime.settings().getInt("AwType"), 11);
  EXPECT_EQ(FileStore::readAllText(screen.dataFile("/ServerMessage")), "Ok");
  // Equality of the bytes shows that the cache holds the download itself and not a picture encoded
  // again.
  EXPECT_EQ(FileStore::readAllText(screen.dataFile("/Images/olmuhle_2d.jpg")), picture);
  EXPECT_EQ(screen.planeTexture()->width(), 64);
  EXPECT_EQ(screen.planeTexture()->height(), 48);
  // The same picture also goes to the stand panel, as a sprite; its width of 64 matches the
  // plane's texture.
  auto standSprite = screen.object("virtualStandImg").getComponent<engine::Image>()->sprite();
  ASSERT_NE(standSprite, nullptr);
  EXPECT_EQ(standSprite->rect().width, 64);
  EXPECT_TRUE(screen.shown("ImageD"));
  EXPECT_FALSE(screen.shown("loader"));
  EXPECT_FALSE(screen.shown("loaderWaiting"));
  EXPECT_EQ(screen.text("loader/txtLoader"), "");
  // The progress label followed the picture as it trickled in, in quarters.
  EXPECT_NE(std::find(percentages.begin(), percentages.end(), "50%"), percentages.end())
      << testing::PrintToString(percentages);

  // The logo leaves the view: 2D content keeps the stand panel on screen.
  screen.status(ar::TrackingStatus::NoPose);
  EXPECT_TRUE(screen.shown("standCanvas"));
  EXPECT_EQ(screen.runtime.settings().getString("LostModel"), "true");
  for (auto* r : engine::componentsInChildren<engine::Renderer>(screen.object("CloudTarget"), true))
    EXPECT_FALSE(r->enabled());

  // Losing 2D content stops recognition; the scan screen's restart control brings it back.
  screen.press("BG/ResetScan");
  // Leaves time for the restart to take hold before the next result is pushed.
  testsupport::runFrames(screen.runtime, 7);

  // The same logo again: the record is read anew, the picture comes from the cache at once.
  screen.recognise("a1b2", "olmuhle logo");
  screen.status(ar::TrackingStatus::Tracked);
  EXPECT_FALSE(screen.shown("standCanvas"));
  // The result and the status take two frames, so these six reach frame 8, one past the frame that
  // starts the exchange. Settling earlier could find nothing in flight and return too soon.
  testsupport::runFrames(screen.runtime, 6);
  ASSERT_TRUE(screen.settle());
  EXPECT_EQ(screen.server.requestsTo("/record").size(), 2u);
  // The count is still one from the first round, so the picture on screen came from the cached
  // file. The record, in contrast, has been asked for twice.
  EXPECT_EQ(screen.server.requestsTo("/files/images/olmuhle_2d.jpg").size(), 1u);
  EXPECT_NE(screen.planeTexture(), nullptr);
  EXPECT_TRUE(screen.shown("ImageD"));
}

TEST(RoadOfARecognisedLogo, AMissingPictureLeavesItsErrorAndNoStandPanel) {
  ScanScreen screen;
  screen.server.route("/target/submit", Reply{.body = "ok"});
  screen.server.route("/record",
                      Reply{.body = imageRecord(screen.server.url("/files/images/missing.jpg"))});
  // No route is set for the picture's address, so the post and the record succeed and the picture
  // request gets a 404.
  screen.recognise("c3", "conservas");
  screen.status(ar::TrackingStatus::Tracked);
  testsupport::runFrames(screen.runtime, 6);
  ASSERT_TRUE(screen.settle());
  // The delay of 0.1 s is six frames; eight leave a margin.
  testsupport::runFrames(screen.runtime, 8);  // the failure is stored 0.1 s later
  EXPECT_EQ(FileStore::readAllText(screen.dataFile("/ServerMessage")), "404 Not Found");
  EXPECT_EQ(screen.text("loader/txtLoader"), "Contenido no encontrado, Error: 404 Not Found");
  // The error reply must not be stored as a picture, or the next recognition would find it in the
  // cache.
  EXPECT_FALSE(FileStore::fileExists(screen.dataFile("/Images/missing.jpg")));
  // After a failed picture, weakened tracking must not bring up the stand panel; the log line
  // shows that this branch was taken.
  screen.status(ar::TrackingStatus::Limited);
  EXPECT_FALSE(screen.shown("standCanvas"));
  EXPECT_TRUE(engine::Log::instance().contains("Not Show Markless UI"));
}

// The cache file is named after the last part of the address. Here that part is empty, so there is
// no name to store the picture under.
TEST(RoadOfARecognisedLogo, AnAddressEndingInASlashIsAFailedFetchThatWritesNothing) {
  ScanScreen screen;
  screen.server.route("/target/submit", Reply{.body = "ok"});
  screen.server.route("/record", Reply{.body = imageRecord(screen.server.url("/files/images/"))});
  screen.recognise("c4", "slash");
  // No status frame is run in this test, so the result's own frame plus six reaches frame 7, in
  // which the exchange starts.
  testsupport::runFrames(screen.runtime, 6);
  ASSERT_TRUE(screen.settle());
  testsupport::runFrames(screen.runtime, 8);
  const std::string outcome = FileStore::readAllText(screen.dataFile("/ServerMessage"));
  EXPECT_NE(outcome.find("cache file name"), std::string::npos) << outcome;
  // The label repeats the stored outcome behind a fixed prefix, so the expected text is built from
  // the file instead of being spelled out.
  EXPECT_EQ(screen.text("loader/txtLoader"), "Contenido no encontrado, Error: " + outcome);
  // The fetch is refused before a request is sent: the server has seen none for this address.
  EXPECT_TRUE(screen.server.requestsTo("/files/images/").empty());
}

}  // namespace
