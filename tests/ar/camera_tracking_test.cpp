// Recognised logos followed through camera frames on the AR scanning screen: a real fair-server on
// 127.0.0.1 recognises logos made in code and serves their pictures, a real picture-folder camera
// shows frames made in code (the test replaces the folder's picture to move the logo), and the
// screen's own tracking handler shows and hides the content under the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "ar/ar_engine.h"
#include "ar/camera_ar_backend.h"
#include "ar/trackable_behaviour.h"
#include "ar/tracking/plane_pose.h"
#include "camera/camera_source.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/device/recording_device_services.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/runtime/runtime.h"
#include "scenes/app_config.h"
#include "scenes/ar_scanning_scene.h"
#include "tests/ar/logo_fair_server.h"
#include "tests/server/recognition/logo_frames.h"
#include "tests/support/frames/placed_picture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using ar::StatusDetail;
using ar::TrackingStatus;

constexpr double kScale = 0.8;
constexpr double kTurn = 15;

// Logo `number` centred at (x, 240) of a 640×480 frame, 0.8 of its size and turned by 15°; the
// homography it is drawn with goes to `shown` when asked.
cv::Mat logoAt(int number, float x, cv::Mat* shown = nullptr) {
  cv::Mat frame = logoframes::emptyFrame(0, 0);
  const cv::Mat warp =
      testsupport::placePicture(frame, logoframes::logo(number), {x, 240}, kScale, 0, kTurn);
  if (shown) *shown = warp;
  return frame;
}

// The AR scanning screen with the camera-driven AR engine, against `server`.
class TrackedScan {
 public:
  explicit TrackedScan(artest::LogoFairServer& server, float fieldOfView = 60)
      : runtime(install.str(), std::make_unique<engine::VirtualClock>()) {
    runtime.setDevice(std::make_unique<engine::RecordingDeviceServices>());
    config.targetSubmit = server.url("/target/submit");
    config.targetRecord = server.url("/record");
    show(logoframes::emptyFrame(1, 0));
    camera::CameraSpec spec = camera::CameraSpec::parse("pictures:" + cameraFolder.str());
    spec.fps = 30;
    source = std::make_unique<camera::CameraSource>(spec);
    backend = &arEngine.useBackend<ar::CameraArBackend>(
        *source, ar::CameraArBackend::Options{.endpoint = server.url("/recognition"),
                                              .fieldOfView = fieldOfView});
    runtime.registerScene(scenes::kArScanningSceneIndex, "AR scanning",
                          [this](engine::Scene& s) { scenes::buildArScanningScene(s, config); });
    runtime.loadSceneNow(scenes::kArScanningSceneIndex);
    runtime.frame();
  }

  // What the camera sees from now on: the folder's one picture, replaced whole.
  void show(const cv::Mat& frame) {
    std::vector<unsigned char> png;
    cv::imencode(".png", frame, png);
    const auto part = install.path() / "frame.part";
    std::ofstream(part, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::filesystem::rename(part, cameraFolder.path() / "frame.png");
  }
  // Frames (with a short real pause each, for the camera's and the workers' threads) until
  // `done` holds, at most `limit` of real time.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      runtime.frame();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // Frames until the target has been tracked on `frames` more camera frames.
  bool trackFrames(std::uint64_t frames) {
    const std::uint64_t goal = backend->framesTracked() + frames;
    return until([&] { return backend->framesTracked() >= goal; });
  }
  bool untilStatus(TrackingStatus status) {
    return until([&] { return trackable().status() == status; });
  }

  engine::GameObject& target() const {
    return *runtime.scene()->findIncludingHidden("CloudTarget");
  }
  ar::TrackableBehaviour& trackable() const {
    return *target().getComponent<ar::TrackableBehaviour>();
  }
  // Whether the content under the target is drawn (the tracking handler enables it when found).
  bool contentShown() const {
    return runtime.scene()
        ->findIncludingHidden("CloudTarget/standAR")
        ->getComponent<engine::MeshRenderer>()
        ->enabled();
  }

  testsupport::TempFolder install;
  testsupport::TempFolder cameraFolder;
  scenes::AppConfig config;
  engine::Runtime runtime;
  ar::ArEngine arEngine{runtime};
  std::unique_ptr<camera::CameraSource> source;
  ar::CameraArBackend* backend = nullptr;
};

// The pose the logo drawn with `shown` (logo pixels → frame pixels) has for a camera with that
// field of view, the logo 1 unit wide.
ar::PlanePose poseOf(const cv::Mat& shown, float fieldOfView) {
  const auto pose = ar::poseFromHomography(cv::Matx33d(shown), ar::PlaneSize{{320, 240}, 1.0},
                                           ar::CameraIntrinsics{640, 480, fieldOfView});
  EXPECT_TRUE(pose);
  return pose.value_or(ar::PlanePose{});
}

TEST(CameraTracking, ARecognisedLogoIsTrackedWithItsPoseUntilItLeavesTheView) {
  artest::LogoFairServer server({1, 2});
  // The camera's field of view as the app's configuration gives it.
  const float fieldOfView = scenes::AppConfig::parse(R"({"camera_fov": 50})").cameraFov;
  TrackedScan scan(server, fieldOfView);
  EXPECT_FALSE(scan.contentShown());

  cv::Mat shown;
  scan.show(logoAt(2, 320, &shown));
  ASSERT_TRUE(scan.untilStatus(TrackingStatus::Tracked)) << scan.backend->requestsSent();
  EXPECT_EQ(scan.trackable().trackableName(), "Stand 2");
  EXPECT_EQ(scan.trackable().statusDetail(), StatusDetail::Normal);
  EXPECT_TRUE(scan.contentShown());
  ASSERT_TRUE(scan.trackFrames(3));
  // The target's object sits where the camera sees the logo (the main camera is at the origin and
  // sees through the camera's field of view).
  EXPECT_EQ(engine::Camera::main(scan.runtime)->fieldOfView, fieldOfView);
  const ar::PlanePose expected = poseOf(shown, fieldOfView);
  ASSERT_GT(std::abs(expected.position.z - poseOf(shown, 60).position.z), 0.1);
  const engine::GameObject& target = scan.target();
  EXPECT_NEAR(target.localPosition.x, expected.position.x, 0.02);
  EXPECT_NEAR(target.localPosition.y, expected.position.y, 0.02);
  EXPECT_NEAR(target.localPosition.z, expected.position.z, 0.05);
  EXPECT_NEAR(std::remainder(target.localEulerAngles.z, 360.0f), -kTurn, 1.5)
      << "turned clockwise on screen";
  EXPECT_NEAR(std::remainder(target.localEulerAngles.x, 360.0f), 0, 1.5);
  EXPECT_NEAR(std::remainder(target.localEulerAngles.y, 360.0f), 0, 1.5);
  EXPECT_EQ(scan.backend->followedCount(), 1u);

  // Slid to the right until a part of it is out of view.
  for (float x = 336; x <= 560; x += 16) {
    scan.show(logoAt(2, x));
    ASSERT_TRUE(scan.trackFrames(2)) << x;
  }
  ASSERT_TRUE(scan.untilStatus(TrackingStatus::ExtendedTracked));
  EXPECT_EQ(scan.trackable().statusDetail(), StatusDetail::NotObserved);
  EXPECT_TRUE(scan.contentShown());
  EXPECT_GT(scan.target().localPosition.x, expected.position.x + 0.3);

  // Gone: extended tracked for a few frames, then no pose; the content goes.
  scan.show(logoframes::emptyFrame(1, 0));
  ASSERT_TRUE(scan.untilStatus(TrackingStatus::NoPose));
  EXPECT_FALSE(scan.contentShown());
  EXPECT_TRUE(scan.source->isRunning());

  // Seen again: recognised again (searching resumed with the loss), the follower of the first
  // recognition went with the finder's clear, and the picture is not fetched a second time.
  scan.show(logoAt(2, 300));
  ASSERT_TRUE(scan.untilStatus(TrackingStatus::Tracked));
  EXPECT_TRUE(scan.contentShown());
  EXPECT_EQ(scan.backend->followedCount(), 1u);
  EXPECT_EQ(scan.backend->picturesFetched(), 1u);
  EXPECT_GE(scan.backend->requestsSent(), 2u);
}

// The server still recognises these logos (their features are loaded), but what it serves as
// their pictures is gone, plain or no picture at all.
TEST(CameraTracking, ALogoWhosePictureCannotBeFetchedOrTrackedStaysWithoutPoseAndTheAppGoesOn) {
  artest::LogoFairServer server({3, 4, 5});
  std::filesystem::remove(server.picture(3));
  cv::Mat plain(240, 320, CV_8UC3, cv::Scalar(180, 180, 180));
  cv::imwrite(server.picture(4).string(), plain);
  std::ofstream(server.picture(5), std::ios::trunc) << "not a picture";
  const std::pair<int, std::string> cases[] = {
      {3, "did not arrive: HTTP 404"},
      {4, "cannot be tracked: LogoTracker: the reference picture has too few features"},
      {5, "is no picture to follow: the picture is not a JPEG or PNG"},
  };
  for (const auto& [number, why] : cases) {
    TrackedScan scan(server);
    engine::Log::instance().clear();
    scan.show(logoAt(number, 320));
    const std::string warning =
        "AR: 'Stand " + std::to_string(number) + "' cannot be followed: its picture " +
        server.url("/files/logos/logo-" + std::to_string(number) + ".png") + " " + why;
    ASSERT_TRUE(scan.until([&] {
      const auto& lines = engine::Log::instance().lines();
      return std::any_of(lines.begin(), lines.end(),
                         [&](const auto& l) { return l.message.rfind(warning, 0) == 0; });
    })) << warning;
    const std::uint64_t frame = scan.runtime.frameCount();
    ASSERT_TRUE(scan.until([&] { return scan.runtime.frameCount() >= frame + 30; }));
    EXPECT_EQ(scan.trackable().trackableName(), "Stand " + std::to_string(number));
    EXPECT_EQ(scan.trackable().status(), TrackingStatus::NoPose);
    EXPECT_FALSE(scan.contentShown());
    EXPECT_TRUE(scan.source->isRunning());
  }
}

TEST(CameraTracking, WhileTheImageTrackerIsStoppedAFoundTargetIsFollowedAndALostOneNotFoundAgain) {
  artest::LogoFairServer server({1});
  TrackedScan scan(server);
  scan.show(logoAt(1, 320));
  ASSERT_TRUE(scan.untilStatus(TrackingStatus::Tracked));
  ASSERT_TRUE(scan.trackFrames(2));
  const float x = scan.target().localPosition.x;

  scan.arEngine.imageTracker()->stop();
  for (float at : {336.0f, 352.0f}) {
    scan.show(logoAt(1, at));
    ASSERT_TRUE(scan.trackFrames(3));
  }
  EXPECT_EQ(scan.trackable().status(), TrackingStatus::Tracked);
  EXPECT_GT(scan.target().localPosition.x, x + 0.05);

  scan.show(logoframes::emptyFrame(1, 0));
  ASSERT_TRUE(scan.untilStatus(TrackingStatus::NoPose));
  const std::uint64_t sent = scan.backend->requestsSent();
  scan.show(logoAt(1, 320));
  ASSERT_TRUE(scan.trackFrames(10));
  EXPECT_EQ(scan.trackable().status(), TrackingStatus::NoPose);
  EXPECT_FALSE(scan.contentShown());
  EXPECT_EQ(scan.backend->requestsSent(), sent);

  scan.arEngine.imageTracker()->start();
  ASSERT_TRUE(scan.untilStatus(TrackingStatus::Tracked));
  EXPECT_TRUE(scan.contentShown());
}

TEST(CameraTracking, TheCameraFieldOfViewIsConfiguredInDegreesBetween0And180) {
  EXPECT_EQ(scenes::AppConfig::parse("{}").cameraFov, 60.0f);
  EXPECT_EQ(scenes::AppConfig::parse(R"({"camera_fov": 72.5})").cameraFov, 72.5f);
  for (const char* bad : {R"({"camera_fov": 0})", R"({"camera_fov": 180})", R"({"camera_fov": -5})",
                          R"({"camera_fov": "60"})"}) {
    try {
      scenes::AppConfig::parse(bad);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "\"camera_fov\" must be a number of degrees above 0 and below 180");
    }
  }
}

}  // namespace
