// The video download: downloaded once into "videos" and played from there, a cached video at
// once, failures stored in "/VideoError", and a cached file missing after a download.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/media/download_video.h"
#include "app/shared/storage_layout.h"
#include "engine/device/recording_device_services.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"
#include "engine/ui/label.h"
#include "tests/support/frame_driver.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"

using engine::FileStore;
using testsupport::Reply;

namespace {

// A screen with one video control: the downloader, its label, indicator and player.
struct VideoScreen {
  VideoScreen() {
    auto recording = std::make_unique<engine::RecordingDeviceServices>();
    // The raw pointer is taken before the move below: the runtime then owns the services, and
    // `device` stays usable only as long as the runtime lives.
    device = recording.get();
    runtime.setDevice(std::move(recording));
    // The builder captures `this` and fills `video` when the scene is loaded, so `video` is null
    // until then and the screen must stay where it was constructed.
    runtime.registerScene(0, "video", [this](engine::Scene& s) {
      engine::GameObject& o = s.createObject("video", nullptr);
      video = &o.addComponent<app::DownloadVideo>();
      video->txtDownload = &s.createObject("txtDownload", &o).addComponent<engine::Label>();
      video->loaderImage = &s.createObject("loaderImage", &o);
      video->myVideo = &s.createObject("myVideo", &o).addComponent<engine::VideoPlayer>();
    });
    runtime.loadSceneNow(0);
    runtime.frame();
  }
  // Plain concatenation, so `name` has to bring its own leading slash, as in "/videos/fair.avi".
  std::string file(const std::string& name) { return runtime.dataFolder().path() + name; }
  // Runs frames until no request is in flight and no routine waits on a pending operation. Both
  // conditions count: a request that has ended may still have a routine to resume, which does the
  // rest of the work.
  bool settle() {
    return testsupport::runUntilReal(runtime, [&] {
      return runtime.web().inFlight() == 0 && !runtime.scheduler().anyWaitingOnPending();
    });
  }

  // Destruction runs upwards from the last member, so the runtime goes first, while the folder it
  // stores in and the server it talks to still exist. `runtime` also needs `install` built before
  // it.
  testsupport::HttpFixture server;
  testsupport::TempFolder install;
  engine::Runtime runtime{install.str()};
  engine::RecordingDeviceServices* device = nullptr;
  app::DownloadVideo* video = nullptr;
};

const std::string kVideoBytes(50000, 'v');

TEST(VideoDownload, DownloadedOnceThenPlayedFromTheCache) {
  VideoScreen screen;
  // The 50000 bytes arrive as five chunks of 10000, 10 ms apart, which keeps the download
  // unfinished at the first frame, when the indicator is checked.
  screen.server.route("/media/fair.avi", Reply{.body = kVideoBytes,
                                               .contentType = "video/x-msvideo",
                                               .trickleChunk = 10000,
                                               .trickleEvery = std::chrono::milliseconds(10)});
  screen.video->DownloadVideoPath(screen.server.url("/media/fair.avi"));
  screen.runtime.frame();
  EXPECT_TRUE(screen.video->loaderImage->activeSelf());
  ASSERT_TRUE(screen.settle());
  screen.runtime.frame();
  const std::string path = screen.file("/videos/fair.avi");
  EXPECT_EQ(FileStore::readAllText(path), kVideoBytes);
  // The player gets the path of the local file, not the web address.
  EXPECT_EQ(screen.device->playedVideos(), (std::vector<std::string>{path}));
  EXPECT_TRUE(screen.video->myVideo->isPlaying());
  EXPECT_FALSE(screen.video->loaderImage->activeSelf());
  EXPECT_EQ(screen.video->txtDownload->text(), "");

  // The same address again: ignored. Another one, then this one again: played from the cache
  // at once, inside the call.
  screen.video->DownloadVideoPath(screen.server.url("/media/fair.avi"));
  EXPECT_EQ(screen.device->playedVideos().size(), 1u);
  // The server has no route for "other.avi", so it can play only because the file is put into the
  // cache by hand here.
  FileStore::writeAllText(screen.file("/videos/other.avi"), "other");
  screen.video->DownloadVideoPath(screen.server.url("/media/other.avi"));
  screen.video->DownloadVideoPath(screen.server.url("/media/fair.avi"));
  EXPECT_EQ(screen.device->playedVideos(),
            (std::vector<std::string>{path, screen.file("/videos/other.avi"), path}));
  // Three calls named this address, but only the first reached the server.
  EXPECT_EQ(screen.server.requestsTo("/media/fair.avi").size(), 1u);
  EXPECT_FALSE(FileStore::fileExists(screen.file("/VideoError")));
}

TEST(VideoDownload, AFailureIsStoredAndNothingPlays) {
  VideoScreen screen;
  // No route is registered for this name, and the server answers 404, whose status text ends up in
  // "/VideoError".
  screen.video->DownloadVideoPath(screen.server.url("/media/missing.avi"));
  ASSERT_TRUE(screen.settle());
  // The extra time gives a late playback the chance to show up before the list of played videos is
  // checked.
  testsupport::runSeconds(screen.runtime, 0.2);
  EXPECT_EQ(FileStore::readAllText(screen.file("/VideoError")), "404 Not Found");
  EXPECT_TRUE(screen.device->playedVideos().empty());
  // The body of the failed reply must not stay behind under the video's name, or a later call
  // would take it for a cached video.
  EXPECT_FALSE(FileStore::fileExists(screen.file("/videos/missing.avi")));
  EXPECT_TRUE(screen.video->loaderImage->activeSelf());  // left as the download left it
}

TEST(VideoDownload, ACachedFileMissingAfterTheDownloadShowsTheFailureInsteadOfPlayingNothing) {
  VideoScreen screen;
  // The delay holds the reply back for 50 ms, so that the folder below is in place before the
  // download can finish.
  screen.server.route("/media/clip.avi",
                      Reply{.body = kVideoBytes, .delay = std::chrono::milliseconds(50)});
  screen.video->DownloadVideoPath(screen.server.url("/media/clip.avi"));
  // While it downloads, something takes the name: a folder where the file would go.
  std::filesystem::create_directories(screen.file("/videos/clip.avi"));
  ASSERT_TRUE(screen.settle());
  screen.runtime.frame();
  // The folder with the video's name does not pass for a cached video, so the player is never
  // started and the label names the missing file.
  EXPECT_TRUE(screen.device->playedVideos().empty());
  EXPECT_EQ(screen.video->txtDownload->text(),
            "Contenido no encontrado, Error: the video \"clip.avi\" is not in the cache");
}

}  // namespace
