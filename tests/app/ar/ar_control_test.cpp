// AR engine control: stopping and starting the image tracker around downloads, the two restart
// routines, and the camera's focus mode on start and resume.
#include <gtest/gtest.h>

#include "app/ar/ar_engine_behaviour.h"
#include "ar/camera_device.h"
#include "ar/image_tracker.h"
#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "tests/app/ar/scan_screen_variant.h"

using apptest::ScanScreen;
using engine::FileStore;
using testsupport::Reply;

namespace {

// Call this only while the engine returns a tracker: under setTrackerMissing(true) there is
// nothing to dereference.
ar::ImageTracker& tracker(ScanScreen& screen) {
  return *screen.arEngine.imageTracker();
}

TEST(ArControl, StoppingOnEveryFrameThenStartingOnceLeavesRecognitionRunning) {
  ScanScreen screen;
  auto& a = screen.actions();
  // Stops must not add up: after 120 of them a single ArStart has to be enough.
  for (int i = 0; i < 120; ++i) {
    a.ArStop();
    screen.runtime.frame();
  }
  EXPECT_FALSE(tracker(screen).isActive());
  EXPECT_FALSE(screen.arEngine.recognitionRunning());
  a.ArStart();
  EXPECT_TRUE(tracker(screen).isActive());
  a.ArStart();  // starting a running tracker changes nothing
  EXPECT_TRUE(tracker(screen).isActive());
  EXPECT_TRUE(screen.arEngine.recognitionRunning());
  // A recognised picture has to reach the app as well; the active flags alone would not show that.
  screen.recognise("id", "logo");
  EXPECT_TRUE(a.erarseLst) << "a result reaches the app again";
}

TEST(ArControl, WithoutATrackerStartAndStopDoNothing) {
  ScanScreen screen;
  auto& a = screen.actions();
  screen.arEngine.setTrackerMissing(true);
  a.ArStop();
  a.ArStart();
  a.ArStop();
  screen.arEngine.setTrackerMissing(false);
  // The calls made without a tracker leave no trace: it is still active and has counted no stop
  // once the engine returns it again.
  EXPECT_TRUE(tracker(screen).isActive());
  EXPECT_EQ(tracker(screen).stopCalls(), 0);
}

using apptest::Fetch;

// Goes through six cases, three kinds of picture with a good and a failed answer each, on a fresh
// screen so that the counters and the tracker state do not carry over.
TEST(ArControl, EveryPictureDownloadStopsRecognitionWhileItRunsAndStartsItOnceAfter) {
  const std::string picture = apptest::jpegBytes(32, 32);
  for (Fetch which : {Fetch::Image, Fetch::Logo, Fetch::Product}) {
    for (bool ok : {true, false}) {
      SCOPED_TRACE(std::string(apptest::fetchName(which)) + (ok ? " ok" : " 404"));
      ScanScreen screen;
      auto& a = screen.actions();
      // Both answers are drawn out, the picture in chunks 15 ms apart and the 404 by 40 ms, so
      // that the request stays in flight for several frames.
      screen.server.route("/p.jpg",
                          ok ? Reply{.body = picture,
                                     .contentType = "image/jpeg",
                                     .trickleChunk = picture.size() / 3,
                                     .trickleEvery = std::chrono::milliseconds(15)}
                             : Reply{.status = 404, .delay = std::chrono::milliseconds(40)});
      // Taken before the download, so that starts made while the screen was built are not counted.
      const int starts = tracker(screen).startCalls();
      apptest::fetch(a, which, screen.server.url("/p.jpg"));

      int framesInFlight = 0;
      // The wait condition also does the checking: each time it is asked during the download, the
      // tracker must be inactive.
      ASSERT_TRUE(testsupport::runUntilReal(screen.runtime, [&] {
        if (screen.runtime.web().inFlight() > 0) {
          ++framesInFlight;
          EXPECT_FALSE(tracker(screen).isActive());
        }
        return screen.runtime.web().inFlight() == 0;
      }));
      EXPECT_GT(framesInFlight, 1);
      // At least one stop per counted frame: the download keeps stopping the tracker instead of
      // doing it once.
      EXPECT_GE(tracker(screen).stopCalls(), framesInFlight);
      if (!ok) {
        // The failure is stored, and recognition restarted, 0.1 s after the request ended.
        EXPECT_FALSE(tracker(screen).isActive());
        // At 60 frames a second 0.1 s is 6 frames; the seventh gives a margin.
        testsupport::runFrames(screen.runtime, 7);
      } else {
        screen.runtime.frame();
      }
      EXPECT_TRUE(tracker(screen).isActive());
      EXPECT_EQ(tracker(screen).startCalls() - starts, 1);
    }
  }
}

TEST(ArControl, ResetArStopsClearsTheEngineDataAndRestartsHalfASecondLater) {
  struct Row {
    const char* what;
    bool engineData;
    bool trackerMissing;        // the engine returns no tracker when the reset starts
    bool trackerGoneMeanwhile;  // the engine stops returning one during the wait
  };
  const Row rows[] = {{"engine data present", true, false, false},
                      {"no engine data", false, false, false},
                      {"no tracker", true, true, false},
                      {"tracker gone during the wait", false, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScanScreen screen;
    // Kept as a reference because tracker() cannot be used in the rows where the engine returns
    // none.
    ar::ImageTracker& t = tracker(screen);  // the one object the engine hands out
    const std::string engineData = screen.runtime.dataFolder().engineDataPath();
    if (row.engineData)
      FileStore::writeAllText(engineData + "/dataset.xml", "<dataset/>");
    else
      FileStore::deleteFolder(engineData);
    // The cache is expected to be cleared once if the engine data folder existed and not at all
    // otherwise, so only the difference counts.
    const auto clears = screen.runtime.downloadCache().clearCount();
    FileStore::writeAllText(screen.dataFile("/Images/keep.jpg"), "x");
    screen.arEngine.setTrackerMissing(row.trackerMissing);

    screen.press("BG/ResetAr");
    // Set again after the press: in the last row the first step still finds the tracker and only
    // the wait runs without it.
    screen.arEngine.setTrackerMissing(row.trackerMissing || row.trackerGoneMeanwhile);
    EXPECT_FALSE(FileStore::folderExists(engineData));
    EXPECT_EQ(screen.runtime.downloadCache().clearCount(), clears + (row.engineData ? 1 : 0));
    EXPECT_TRUE(FileStore::fileExists(screen.dataFile("/Images/keep.jpg")));
    const bool stopped = !row.trackerMissing;
    EXPECT_EQ(t.isActive(), !stopped);
    if (row.trackerMissing) {
      // One frame beyond the 30 of the wait, to show that no late stop follows.
      testsupport::runFrames(screen.runtime, 31);
      EXPECT_TRUE(t.isActive());
      EXPECT_EQ(t.stopCalls(), 0);
      continue;
    }
    // Half a second is 30 frames: after 29 the tracker must still be stopped, and the next one
    // starts it.
    testsupport::runFrames(screen.runtime, 29);
    EXPECT_FALSE(t.isActive());
    screen.runtime.frame();  // 0.5 s after the press
    // The tracker kept from the first step is started, whatever the engine returns now.
    EXPECT_TRUE(t.isActive());
  }
}

TEST(ArControl, ResetScanRestartsTheTrackerATenthOfASecondLaterAndTouchesNoFiles) {
  ScanScreen screen;
  const std::string engineData = screen.runtime.dataFolder().engineDataPath();
  FileStore::writeAllText(engineData + "/dataset.xml", "<dataset/>");
  engine::Log::instance().clear();

  screen.press("BG/ResetScan");
  EXPECT_FALSE(tracker(screen).isActive());
  EXPECT_TRUE(engine::Log::instance().contains("Tracking stops"));
  // 5 frames are about 0.083 s, still short of the 0.1 s wait; the sixth completes it.
  testsupport::runFrames(screen.runtime, 5);
  EXPECT_FALSE(tracker(screen).isActive());
  EXPECT_FALSE(engine::Log::instance().contains("Tracking starts"));
  screen.runtime.frame();
  EXPECT_TRUE(tracker(screen).isActive());
  EXPECT_TRUE(engine::Log::instance().contains("Tracking starts"));
  EXPECT_TRUE(FileStore::fileExists(engineData + "/dataset.xml"));
}

TEST(ArControl, ResetScanEndsWithoutEffectAtTheStepThatFindsNoTracker) {
  for (bool missingAtStart : {true, false}) {
    SCOPED_TRACE(missingAtStart);
    ScanScreen screen;
    engine::Log::instance().clear();
    // Missing from the start, the tracker is neither stopped nor logged and stays active. Missing
    // only after the press, it has been stopped and nothing starts it again.
    screen.arEngine.setTrackerMissing(missingAtStart);
    screen.press("BG/ResetScan");
    screen.arEngine.setTrackerMissing(true);
    // 10 frames run past the 6 of the wait, so the restart step has had its turn.
    testsupport::runFrames(screen.runtime, 10);
    screen.arEngine.setTrackerMissing(false);
    EXPECT_EQ(engine::Log::instance().contains("Tracking stops"), !missingAtStart);
    EXPECT_FALSE(engine::Log::instance().contains("Tracking starts"));
    EXPECT_EQ(tracker(screen).isActive(), missingAtStart);
  }
}

TEST(ArControl, TheCameraReturnsToContinuousAutoFocusOnStartAndResumeOnly) {
  using F = ar::FocusMode;
  struct Step {
    const char* event;
    F before;
    F after;
  };
  const Step steps[] = {
      {"pause", F::Normal, F::Normal},
      {"resume", F::Normal, F::ContinuousAuto},
      {"start", F::Macro, F::ContinuousAuto},
      {"pause", F::Infinity, F::Infinity},
      {"resume", F::TriggerAuto, F::ContinuousAuto},
  };
  ScanScreen screen;
  auto& camera = screen.arEngine.camera();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.event);
    // The mode is set anew for each step, so the result does not depend on the step before.
    camera.setFocusMode(step.before);
    const std::string event = step.event;
    if (event == "start")
      screen.backend.start();
    else
      screen.backend.pause(event == "pause");
    screen.runtime.frame();
    EXPECT_EQ(camera.focusMode(), step.after);
  }

  // A camera without continuous auto-focus keeps its mode.
  camera.setFocusMode(F::Normal);
  camera.setFocusModeSupported(F::ContinuousAuto, false);
  screen.backend.pause(false);
  screen.runtime.frame();
  EXPECT_EQ(camera.focusMode(), F::Normal);
}

}  // namespace
