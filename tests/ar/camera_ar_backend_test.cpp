// The camera-driven AR engine against a real recognition endpoint on 127.0.0.1 (the fair
// server's recognition on logos made in code, behind the loopback HTTP fixture), fed by a real
// picture folder source.
#include "ar/camera_ar_backend.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "ar/ar_camera.h"
#include "ar/ar_engine.h"
#include "ar/camera_http.h"
#include "ar/cloud_recognition_service.h"
#include "ar/trackable_behaviour.h"
#include "engine/core/engine.h"
#include "server/recognition/logo_recognizer.h"
#include "tests/ar/recorders.h"
#include "tests/server/recognition/logo_frames.h"
#include "tests/support/frame_driver.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using artest::Trace;

// The function-local static registers logo-0 to logo-3, named "Stand 0" to "Stand 3", on the first
// call and keeps them for later calls. C++ makes that first initialisation thread-safe, so a
// handler may call this from whichever thread serves the request.
const recognition::LogoRecognizer& recognizer() {
  static const recognition::LogoRecognizer r = [] {
    std::vector<recognition::RegisteredLogo> logos;
    for (int i = 0; i < 4; ++i)
      logos.push_back(recognition::registerLogo("logo-" + std::to_string(i),
                                                "Stand " + std::to_string(i), std::nullopt,
                                                logoframes::logoPng(i)));
    return recognition::LogoRecognizer(std::move(logos));
  }();
  return r;
}

// The fair server's answer to a posted picture, `delay` late.
testsupport::HttpFixture::Handler recognising(std::chrono::milliseconds delay = 0ms) {
  // The delay is captured by value because the handler outlives this call. The recogniser's own
  // status and body are passed on unchanged, so a refusal reaches the client as a refusal.
  return [delay](const testsupport::RecordedRequest& request) {
    const auto answer = recognizer().recognize(request.body);
    return testsupport::Reply{.status = answer.status,
                              .body = answer.body,
                              .contentType = "application/json",
                              .delay = delay};
  };
}

// One complete scan: a one-picture camera, an engine and a scene with cloud recognition, whose
// events land in `trace`. Member order matters: `ar` is built from `engine`, so it must be
// declared after it, and `folder` and `trace` outlive the objects declared below them.
struct CameraScan {
  explicit CameraScan(const cv::Mat& picture, std::string endpoint,
                      std::chrono::milliseconds timeout = 2000ms) {
    // The picture is on disk before the source is created for the folder, so there is a frame to
    // read from the start.
    cv::imwrite((folder.path() / "frame.png").string(), picture);
    camera::CameraSpec spec = camera::CameraSpec::parse("pictures:" + folder.str());
    spec.fps = 30;
    source = std::make_unique<camera::CameraSource>(spec);
    // The backend is in place before the scene loads, so the scene's AR components start with the
    // camera-driven engine. The pointer is kept for reading its request counters.
    backend = &ar.useBackend<ar::CameraArBackend>(
        *source, ar::CameraArBackend::Options{.endpoint = std::move(endpoint), .timeout = timeout});
    engine.registerScene(0, "Scan", [&](engine::Scene& s) {
      s.createObject("ARCamera").addComponent<ar::ArCamera>();
      auto& cloud = s.createObject("CloudRecognition");
      service = &cloud.addComponent<ar::CloudRecognitionService>();
      cloud.addComponent<artest::CloudRecorder>(trace);
    });
    engine.loadSceneNow(0);
  }
  // Returns whether `done` held within `limit`. A test that only wants time to pass gives a
  // condition that stays false and ignores the answer.
  bool framesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return testsupport::runUntilReal(engine, done, limit);
  }
  // Only a trace line starting with "result " counts; "initialized", for instance, does not.
  bool hasResult() const {
    return std::any_of(trace.begin(), trace.end(),
                       [](const std::string& t) { return t.rfind("result ", 0) == 0; });
  }

  testsupport::TempFolder folder;
  Trace trace;
  engine::Engine engine;
  ar::ArEngine ar{engine};
  std::unique_ptr<camera::CameraSource> source;
  ar::CameraArBackend* backend = nullptr;
  ar::CloudRecognitionService* service = nullptr;
};

TEST(CameraArBackend, ALogoInViewBecomesASearchResultFromADownscaledGreyJpeg) {
  testsupport::HttpFixture server;
  server.route("/recognition", recognising());
  CameraScan scan(logoframes::frame(2, {.rotation = 15, .tilt = 0.15}), server.url("/recognition"));
  // An assertion rather than an expectation, because the lines below take the front of the trace
  // and of the request list, which must not be empty.
  ASSERT_TRUE(scan.framesUntil([&] { return scan.hasResult(); }));
  EXPECT_EQ(scan.trace.front(), "initialized");
  EXPECT_NE(std::find(scan.trace.begin(), scan.trace.end(), "result logo-2 Stand 2 5"),
            scan.trace.end())
      << testing::PrintToString(scan.trace);
  // `auto` copies the request, so its body stays alive for the matrix below, which points into it.
  const auto sent = server.requestsTo("/recognition").front();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.header("Content-Type"), "image/jpeg");
  // The matrix is a one-row view of the body bytes, not a copy; the cast is needed because the
  // constructor takes a non-const pointer, while decoding only reads. IMREAD_UNCHANGED keeps the
  // stored channel count, whereas the default mode would turn grey into three channels and defeat
  // the next check.
  const cv::Mat picture = cv::imdecode(
      cv::Mat(1, static_cast<int>(sent.body.size()), CV_8UC1, const_cast<char*>(sent.body.data())),
      cv::IMREAD_UNCHANGED);
  EXPECT_EQ(picture.channels(), 1);
  EXPECT_EQ(picture.cols, 480);
  EXPECT_EQ(picture.rows, 360);
  // 480×360 grey pixels are 172,800 bytes raw, so the limit of 15,360 bytes demands a compression
  // of more than eleven to one.
  EXPECT_LE(sent.body.size(), 15u * 1024);
}

TEST(CameraArBackend,
     SendsOneRequestAtATimeAnUnchangingPictureOnceASecondAndNoneWhileNotSearching) {
  testsupport::HttpFixture server;
  server.route("/recognition", recognising());
  CameraScan fast(logoframes::emptyFrame(1), server.url("/recognition"));
  // The condition never holds, so this runs frames for the full second.
  fast.framesUntil([] { return false; }, 1000ms);
  // The same picture over and over is asked about once a second (when a picture that changes is
  // sent: the recognition pacer's own tests).
  const std::size_t inOneSecond = server.requestsTo("/recognition").size();
  // At 30 frames a second, sending each frame would give about 30 requests. One is due at the
  // start and a second may fall just inside the end of the interval, hence one or two.
  EXPECT_GE(inOneSecond, 1u);
  EXPECT_LE(inOneSecond, 2u);
  EXPECT_FALSE(fast.hasResult());

  fast.service->setSearching(false);
  fast.framesUntil([] { return false; }, 300ms);  // an answer in flight may still arrive
  // The baseline is counted after the short grace period, so a request already on its way when
  // searching stopped is not mistaken for a new one.
  const std::size_t stopped = server.requestsTo("/recognition").size();
  // Longer than the one-second repeat interval, so a backend that was still searching would send
  // at least once more and be noticed.
  fast.framesUntil([] { return false; }, 1200ms);
  EXPECT_EQ(server.requestsTo("/recognition").size(), stopped);

  // A slow server: the next request waits for the answer of the one in flight.
  server.route("/slow", recognising(400ms));
  // The first scan still exists, but it has stopped searching and uses another path, so the count
  // for "/slow" belongs to this scan alone.
  CameraScan slow(logoframes::emptyFrame(2), server.url("/slow"));
  bool sawInFlight = false;
  slow.framesUntil(
      [&] {
        // The flag is accumulated over the frames, since a request seen in progress on one frame
        // may be finished by the last; returning false keeps the scan running for the whole
        // second.
        sawInFlight |= slow.ar.targetFinder().isRequestInProgress();
        return false;
      },
      1000ms);
  EXPECT_TRUE(sawInFlight);
  // With answers 400 ms late, requests sent one after another can start at about 0, 400 and 800
  // ms, so three is the most that fit into the second.
  EXPECT_LE(server.requestsTo("/slow").size(), 3u);
}

TEST(CameraArBackend, AFailedOrSlowRequestIsNoResultAndTheCameraStaysLive) {
  testsupport::HttpFixture server;
  server.route("/refusing", testsupport::Reply{.status = 500, .body = "oops"});
  server.route("/garbled", testsupport::Reply{.body = "{\"result\": 7}"});
  // The answer comes after 1500 ms while the scans below wait 300 ms, so a correct recognition
  // still counts as failed.
  server.route("/late", recognising(1500ms));
  // Five ways to fail: an error status, JSON of the wrong shape, a late answer, a port meant to
  // have no server, and an address that is not HTTP.
  const std::string endpoints[] = {
      server.url("/refusing"), server.url("/garbled"), server.url("/late"),
      "http://127.0.0.1:" + std::to_string(testsupport::HttpFixture::deadPort()) + "/recognition",
      "file:///etc/passwd"};
  for (const std::string& endpoint : endpoints) {
    CameraScan scan(logoframes::frame(1, {}), endpoint, 300ms);
    // Waiting for a second failure shows that the backend asks again after the first instead of
    // giving up.
    ASSERT_TRUE(scan.framesUntil([&] { return scan.backend->requestsFailed() >= 2; })) << endpoint;
    EXPECT_FALSE(scan.hasResult()) << endpoint;
    EXPECT_TRUE(scan.source->isRunning());
    // When each request sent has failed, none may be reported as in progress. With three sent and
    // two failed, one may still be under way, so that state is allowed.
    EXPECT_FALSE(scan.ar.targetFinder().isRequestInProgress() &&
                 scan.backend->requestsSent() == scan.backend->requestsFailed());
  }
}

// `readReply` takes just a status and a body, so the parsing rules are checked here without a
// server, camera or engine.
TEST(CameraArBackend, ReadsOnlyWellFormedAnswers) {
  using ar::CameraArBackend;
  const auto found = CameraArBackend::readReply(
      200, R"({"result":"found","target_name":"A","unique_target_id":"a1","metadata":"",)"
           R"("tracking_rating":4})");
  ASSERT_TRUE(found.result);
  EXPECT_EQ(found.result->metadata, std::optional<std::string>(""));
  EXPECT_EQ(found.result->trackingRating, 4);
  // This answer has no logo picture, picture size or homography, so it yields a result without a
  // placement.
  EXPECT_FALSE(found.placement);
  // Where the logo is: read when whole and sound, else the result stays without it.
  const std::string withPlacement =
      R"({"result":"found","target_name":"A","unique_target_id":"a1","logo_picture":"/files/a.png",)"
      R"("picture_size":[480,360],"homography":[320,0,80,0,240,60,0,0,1]})";
  const auto placed = CameraArBackend::readReply(200, withPlacement);
  // Both parts are asserted before the placement is dereferenced below.
  ASSERT_TRUE(placed.result && placed.placement);
  EXPECT_EQ(placed.placement->logoPicture, "/files/a.png");
  EXPECT_EQ(placed.placement->sentSize, cv::Size(480, 360));
  // The nine numbers are read row by row: the third, 80, is row 0, column 2. Read column by
  // column, that cell would hold the seventh number, 0.
  EXPECT_EQ(placed.placement->homography(0, 2), 80);
  // Each pair spoils one part of the placement: a zero height, a size of one number, a text among
  // the matrix entries, ten entries instead of nine, and a picture address that is a number.
  for (const auto& [from, to] : {std::pair("[480,360]", "[480,0]"),
                                 {"[480,360]", "[480]"},
                                 {",0,0,1]", ",0,0,\"x\"]"},
                                 {",0,0,1]", ",0,0,1,1]"},
                                 {"\"/files/a.png\"", "7"}}) {
    // A fresh copy each round, so that one defect is tested at a time. The text searched for must
    // occur in the answer, otherwise `replace` throws std::out_of_range.
    std::string broken = withPlacement;
    broken.replace(broken.find(from), std::string(from).size(), to);
    const auto answer = CameraArBackend::readReply(200, broken);
    EXPECT_TRUE(answer.result) << broken;
    EXPECT_FALSE(answer.placement) << broken;
  }
  // The answer with a placement above lacks metadata and a rating and still gives a result;
  // without `unique_target_id` there is none.
  EXPECT_FALSE(CameraArBackend::readReply(200, R"({"result":"found","target_name":"A"})").result);
  EXPECT_EQ(CameraArBackend::readReply(200, R"({"result":"nothing found"})").failure, "");
  // For an error status the failure text joins the status with the `error` member of the body.
  EXPECT_EQ(CameraArBackend::readReply(413, R"({"result":"refused","error":"too big"})").failure,
            "HTTP 413: too big");
  EXPECT_EQ(CameraArBackend::readReply(200, "<html>").failure,
            "the answer is not a recognition answer");
}

}  // namespace

namespace {

// The base carries a port, a path and a query on purpose: a picture path starting with one slash
// keeps the scheme, host and port and drops the rest. Full http and https addresses pass
// unchanged. Two leading slashes would name another host, so they are not taken for a path, and
// relative paths and other schemes are not resolved either.
TEST(CameraArBackend, ResolvesALogoPictureAgainstTheRecognitionAddressOnlyForHttpOrAPath) {
  const std::string base = "https://fair.test:8443/api/recognition?x=1";
  const std::pair<const char*, const char*> cases[] = {
      {"/files/logos/a.png", "https://fair.test:8443/files/logos/a.png"},
      {"http://cdn.test/a.png", "http://cdn.test/a.png"},
      {"https://cdn.test/a.png", "https://cdn.test/a.png"},
      {"//other.test/a.png", ""},
      {"logos/a.png", ""},
      {"file:///etc/passwd", ""},
      {"", ""},
  };
  for (const auto& [address, resolved] : cases)
    EXPECT_EQ(ar::resolveAddress(base, address), resolved) << address;
  // A base without a path works too: the picture's path follows the port directly.
  EXPECT_EQ(ar::resolveAddress("http://127.0.0.1:8080", "/a.png"), "http://127.0.0.1:8080/a.png");
}

}  // namespace

namespace {

// The AR camera as the source makes it: running while the source runs, the focus modes and the
// torch of the source (none for files; a webcam that is not there has stopped).
TEST(CameraArBackend, TheArCameraRunsWhileItsSourceDoesAndHasOnlyTheSourcesControls) {
  testsupport::TempFolder folder;
  cv::imwrite((folder.path() / "frame.png").string(), logoframes::emptyFrame(1));
  const std::string specs[] = {"pictures:" + folder.str(), "webcam:63"};
  for (const std::string& text : specs) {
    camera::CameraSpec spec = camera::CameraSpec::parse(text);
    spec.fps = 30;
    spec.loop = false;  // the folder's one picture, then the source stops
    // Declared before the engine and `ar`, so the source is destroyed after the backend that
    // refers to it.
    camera::CameraSource source(spec);
    engine::Engine engine;
    ar::ArEngine ar{engine};
    ar.useBackend<ar::CameraArBackend>(source, ar::CameraArBackend::Options{});
    engine.registerScene(0, "Scan", [](engine::Scene& s) {
      s.createObject("ARCamera").addComponent<ar::ArCamera>();
    });
    engine.loadSceneNow(0);
    // The controls are tried only once AR has started; the absent webcam must get that far too
    // rather than hold up the start.
    ASSERT_TRUE(testsupport::runUntilReal(
        engine, [&] { return ar.started(); }, 5s))
        << text;
    EXPECT_FALSE(ar.camera().setFocusMode(ar::FocusMode::ContinuousAuto)) << text;
    EXPECT_FALSE(ar.camera().setFocusMode(ar::FocusMode::Macro)) << text;
    // The refused requests must leave the mode as it was.
    EXPECT_EQ(ar.camera().focusMode(), ar::FocusMode::Normal);
    // The capture thread tried the source's autofocus before its first frame: files have none.
    EXPECT_EQ(source.autofocus(), spec.kind == camera::CameraSpec::Kind::Pictures
                                      ? camera::CameraSource::Control::Unsupported
                                      : camera::CameraSource::Control::Unknown)
        << text;
    EXPECT_FALSE(ar.camera().setTorchMode(true)) << text;
    EXPECT_FALSE(ar.camera().torchOn());
    // The source stops by itself, since the folder does not loop and the webcam delivers nothing;
    // the AR camera must then report the same.
    ASSERT_TRUE(testsupport::runUntilReal(
        engine, [&] { return !source.isRunning(); }, 5s));
    EXPECT_FALSE(ar.camera().isRunning()) << text;
  }
  // Without a camera source (the scripted engine) the camera has every mode and a torch.
  engine::Engine engine;
  // No backend is chosen here and no scene holds an `ArCamera`, so the camera is opened by hand.
  ar::ArEngine ar{engine};
  ar.camera().open();
  EXPECT_TRUE(ar.camera().setFocusMode(ar::FocusMode::ContinuousAuto));
  EXPECT_TRUE(ar.camera().setTorchMode(true));
  EXPECT_TRUE(ar.camera().isRunning());
}

}  // namespace

namespace {

// Has the result finder track each new result on the object "Target", as the app's handler does.
class TracksResults : public engine::Component, public ar::CloudRecoEventHandler {
 public:
  using ar::CloudRecoEventHandler::onInitialized;
  void awake() override {
    // The service must be on the same object as this component, as the scene below arranges,
    // because the lookup is dereferenced directly.
    gameObject().getComponent<ar::CloudRecognitionService>()->registerEventHandler(*this);
  }
  // The finder is kept from here because a search result arrives without it; initialisation
  // therefore has to come before the first result.
  void onInitialized(ar::TargetFinder& f) override { finder = &f; }
  void onNewSearchResult(const ar::SearchResult& result) override {
    // Clearing first leaves the new result as the only one followed, instead of adding a follower
    // with each recognition.
    finder->clearTrackables();
    finder->enableTracking(result, *scene().findIncludingHidden("Target"));
  }
  ar::TargetFinder* finder = nullptr;
};

TEST(CameraArBackend, AFollowerStillFetchingItsPictureGoesWithoutTheFrameWaitingForIt) {
  testsupport::HttpFixture server;
  // A fixed answer makes the picture's address and place certain. The homography takes the unit
  // square to x 112–368 and y 84–276, which is centred in the 480×360 picture.
  server.route("/recognition",
               testsupport::Reply{.body = R"({"result":"found","target_name":"Stand 1",)"
                                          R"("unique_target_id":"logo-1","tracking_rating":5,)"
                                          R"("logo_picture":"/slow.png","picture_size":[480,360],)"
                                          R"("homography":[256,0,112,0,192,84,0,0,1]})",
                                  .contentType = "application/json"});
  // The 20-second delay exceeds the 10-second wait below, so the fetch is still pending when the
  // follower is dropped.
  server.route(
      "/slow.png",
      testsupport::Reply{.body = logoframes::logoPng(1), .contentType = "image/png", .delay = 20s});
  testsupport::TempFolder folder;
  cv::imwrite((folder.path() / "frame.png").string(), logoframes::frame(1, {}));
  camera::CameraSpec spec = camera::CameraSpec::parse("pictures:" + folder.str());
  spec.fps = 30;
  camera::CameraSource source(spec);
  engine::Engine engine;
  ar::ArEngine ar{engine};
  auto& backend = ar.useBackend<ar::CameraArBackend>(
      source, ar::CameraArBackend::Options{.endpoint = server.url("/recognition")});
  engine.registerScene(0, "Scan", [](engine::Scene& s) {
    s.createObject("ARCamera").addComponent<ar::ArCamera>();
    auto& cloud = s.createObject("CloudRecognition");
    cloud.addComponent<ar::CloudRecognitionService>();
    cloud.addComponent<TracksResults>();
    s.createObject("Target").addComponent<ar::TrackableBehaviour>();
  });
  engine.loadSceneNow(0);
  // Once the server has seen the request, the fetch is known to be under way.
  ASSERT_TRUE(testsupport::runUntilReal(
      engine, [&] { return !server.requestsTo("/slow.png").empty(); }, 10s));
  // A follower counts as soon as it exists, even while its picture is missing.
  ASSERT_EQ(backend.followedCount(), 1u);

  // The scan restarts while the picture is on its way: the follower goes at once.
  ar.targetFinder().clearTrackables();
  // The clock starts after the clear, so it measures just the one frame in which the backend lets
  // the follower go.
  const auto start = std::chrono::steady_clock::now();
  engine.frame();
  // Two seconds is ample for a frame, yet far less than joining the pending fetch would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the frame waited for the fetch";
  EXPECT_EQ(backend.followedCount(), 0u);
}

}  // namespace
