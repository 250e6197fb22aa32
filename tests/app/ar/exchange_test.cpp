// What each kind of reply of the target exchange leads to on the scan screen.
#include <gtest/gtest.h>

#include "engine/assets/texture.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "tests/app/ar/scan_screen.h"

using apptest::ScanScreen;
using testsupport::Reply;

namespace {

// One reply for each half of the exchange. A default Reply counts as a success here, so a row
// spells out only what matters to it.
struct Row {
  const char* what;
  Reply post;
  Reply record;
  const char* message;  // text of the message panel; nullptr: the panel stays hidden
};

// Six frames use up the 0.1 s delay and settling finishes the requests. The last frame is needed
// because a faulty record is dispatched one frame after it was read. A failed assertion in here
// leaves only this helper, not the calling test.
void exchange(ScanScreen& screen) {
  screen.recognise("a1", "logo");
  testsupport::runFrames(screen.runtime, 6);
  ASSERT_TRUE(screen.settle());
  screen.runtime.frame();
}

TEST(TargetExchange, EachReplyShowsWhatTheScreenPromises) {
  // A kind of 12.9 is cut to 12, a video, so no message appears. The status counts for the post
  // alone: its 500 ends the exchange, while a record read answered 404 is still parsed and
  // dispatched, here with the unknown kind 99.
  const Row rows[] = {
      {"post answered 500", Reply{.status = 500}, Reply{.body = "{}"},
       "HTTP/1.1 500 Internal Server Error"},
      // Without "TargetId" the exchange ends before the dispatch: nothing is shown.
      {"empty data", Reply{}, Reply{.body = R"({"data":{}})"}, nullptr},
      {"unknown kind", Reply{}, Reply{.body = R"({"data":{"TargetId":0,"AwarenessType":13}})"},
       "Producto no registrado por el momento."},
      {"kind read as a cut real", Reply{},
       Reply{.body =
                 R"({"data":{"TargetId":5,"AwarenessType":12.9,"AssetVideo":"https://v.test/x"}})"},
       nullptr},
      {"record without data", Reply{}, Reply{.body = R"({"status":"unknown"})"}, nullptr},
      {"null TargetId", Reply{}, Reply{.body = R"({"data":{"TargetId":null}})"}, nullptr},
      {"not JSON", Reply{}, Reply{.body = "<html>Service Unavailable</html>"}, nullptr},
      {"record read answered 404 with a record", Reply{},
       Reply{.status = 404, .body = R"({"data":{"TargetId":7,"AwarenessType":99}})"},
       "Producto no registrado por el momento."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScanScreen screen;
    screen.server.route("/target/submit", row.post);
    screen.server.route("/record", row.record);
    exchange(screen);
    EXPECT_EQ(screen.shown("MessageGO"), row.message != nullptr);
    if (row.message) {
      EXPECT_EQ(screen.text("MessageGO/txtMessage"), row.message);
    }
    if (row.post.status >= 400) {
      // A refused post must not go on to read a record, and the waiting indicator has to be taken
      // down on this path too.
      EXPECT_TRUE(screen.server.requestsTo("/record").empty());
      EXPECT_FALSE(screen.shown("loaderWaiting"));
    } else {
      // The reply is stored byte for byte before its content matters, so even the HTML page ends
      // up in the file.
      EXPECT_EQ(engine::FileStore::readAllText(screen.dataFile("/JsonData")), row.record.body);
    }
  }
}

TEST(TargetExchange, AVideoRecordOpensItsAddressAndOnlyWebAddressesOpen) {
  for (auto [address, opens] :
       {std::pair{"https://videos.fair.test/olmuhle.mp4", true},
        std::pair{"javascript:alert(1)", false}, std::pair{"file:///etc/passwd", false}}) {
    ScanScreen screen;
    // Kind 11 is what an image record stores. Setting it beforehand shows that a video, kind 12,
    // does not replace it.
    screen.runtime.settings().setInt("AwType", 11);
    screen.server.route("/target/submit", Reply{});
    screen.server.route(
        "/record",
        Reply{.body = std::string(R"({"data":{"TargetId":3,"AwarenessType":12,"AssetVideo":")") +
                      address + R"("}})"});
    exchange(screen);
    // The two addresses with other schemes must not reach the device, yet the close button appears
    // for them as well.
    EXPECT_EQ(screen.device->openedUrls().size(), opens ? 1u : 0u) << address;
    if (opens) {
      EXPECT_EQ(screen.device->openedUrls()[0], address);
    }
    EXPECT_TRUE(screen.shown("btnClose"));
    EXPECT_EQ(screen.runtime.settings().getInt("AwType"), 11) << "a video leaves the kind";
  }
}

TEST(TargetExchange, ADeadServerShowsTheTransportsDescription) {
  // The server address is a port where nothing listens, so the post fails without any HTTP status
  // and the transport's own text is shown.
  ScanScreen screen("http://127.0.0.1:" + std::to_string(testsupport::HttpFixture::deadPort()));
  exchange(screen);
  EXPECT_TRUE(screen.shown("MessageGO"));
  EXPECT_EQ(screen.text("MessageGO/txtMessage"), "Couldn't connect to server");
}

TEST(TargetExchange, AFaultyRecordIsDispatchedOneFrameLater) {
  ScanScreen screen;
  // The loop below waits for a log line, so one left by an earlier test would end it too soon.
  engine::Log::instance().clear();
  screen.server.route("/target/submit", Reply{});
  screen.server.route("/record", Reply{.body = R"({"data":{"TargetId":0,"AwarenessType":13}})"});
  screen.recognise("a1", "logo");
  testsupport::runFrames(screen.runtime, 6);
  // Stops in the very frame that logs the fault. The message must still be hidden then and appear
  // with the one frame run after it.
  ASSERT_TRUE(testsupport::runUntilReal(
      screen.runtime, [&] { return engine::Log::instance().contains("Sintaxis Error"); }));
  EXPECT_FALSE(screen.shown("MessageGO"));
  screen.runtime.frame();
  EXPECT_TRUE(screen.shown("MessageGO"));
}

}  // namespace

namespace {

TEST(ContentDispatch, RecordsHandedToTheControllerShowWhatTheirKindAsks) {
  struct Case {
    const char* record;
    const char* message;  // nullptr: the panel stays hidden
    bool screenshotShown;
  };
  // These go straight to ReadJson and skip the checks of the exchange. That is why empty data
  // shows a message here and none in the exchange test. A missing kind gives the same message as
  // empty data, while a null TargetId or null data stays silent.
  const Case cases[] = {
      {R"({"data":{}})", "No hay elementos que mostrar para este Target.", true},
      {R"({"data":{"TargetId":null}})", nullptr, true},
      {R"({"data":{"TargetId":4,"AwarenessType":10,"AssetAndroid":null}})", nullptr, true},
      {R"({"data":{"TargetId":4,"AwarenessType":13}})", "Producto no registrado por el momento.",
       true},
      {R"({"data":{"TargetId":4}})", "No hay elementos que mostrar para este Target.", true},
      {R"({"data":null})", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ScanScreen screen;
    screen.object("messageNoInternet").setActive(true);
    screen.actions().ReadJson(c.record);
    EXPECT_EQ(screen.shown("MessageGO"), c.message != nullptr);
    if (c.message) {
      EXPECT_EQ(screen.text("MessageGO/txtMessage"), c.message);
    }
    EXPECT_EQ(screen.shown("btnScreenshot"), c.screenshotShown);
  }
}

TEST(ContentDispatch, AnEmptyArrayAsDataShowsItsMessageThenFailsToTheCaller) {
  ScanScreen screen;
  // The message is set before the exception leaves, so a caller that catches it finds the screen
  // already changed.
  EXPECT_THROW(screen.actions().ReadJson(R"({"data":[]})"), engine::WrongType);
  EXPECT_EQ(screen.text("MessageGO/txtMessage"), "No tiene ningún elemento este Target");
}

TEST(ContentDispatch, AnUnknownKindHidesCloseAndScreenshotOnlyWhenBothWereShown) {
  ScanScreen screen;
  // This line makes the difference to the same record in the cases above, where the close button
  // is not switched on and the screenshot button stays shown.
  screen.object("btnClose").setActive(true);
  screen.actions().ReadJson(R"({"data":{"TargetId":4,"AwarenessType":13}})");
  EXPECT_FALSE(screen.shown("btnClose"));
  EXPECT_FALSE(screen.shown("btnScreenshot"));
}

TEST(ContentDispatch, AnImageRecordClearsThePlaneBeforeTheFetchStarts) {
  ScanScreen screen;
  auto material = screen.object("ImageD").getComponent<engine::Renderer>()->material();
  // An old picture on a visible plane, so that clearing and hiding can be observed.
  material->setMainTexture(engine::Texture::create(2, 2));
  screen.object("ImageD").setActive(true);
  screen.actions().ReadJson(R"({"data":{"TargetId":4,"AwarenessType":11,"AssetJPG":")" +
                            screen.server.url("/files/x.jpg") + R"("}})");
  EXPECT_EQ(material->mainTexture(), nullptr);
  EXPECT_FALSE(screen.shown("ImageD"));
  EXPECT_EQ(screen.runtime.settings().getInt("AwType"), 11);
  // The request is already started, but no frame has run: the plane was emptied by the call itself
  // and not by an arriving reply.
  EXPECT_EQ(screen.runtime.web().inFlight(), 1u);
}

}  // namespace
