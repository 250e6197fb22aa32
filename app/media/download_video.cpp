/*
 * Plays a video from a cache file, downloading it first when the file is absent. DownloadVideoPath
 * derives the file name and passes it to DownloadOrReproduceVideo, which either goes straight to
 * CheckVideo or starts WaitForRequestVideo, and that ends in CheckVideo after a good download. The
 * path is rebuilt from the name at each stage, so dirProd must not change during a download.
 */
#include "app/media/download_video.h"

#include "app/ar/shown.h"
#include "app/media/picture_fetch.h"
#include "app/shared/download_percentage.h"
#include "app/shared/storage_layout.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"

namespace app {

std::string DownloadVideo::folderPath() const {
  return engine::Runtime::of(*this).dataFolder().path() + "/" + dirProd;
}

std::string DownloadVideo::videoPath(const std::string& name) {
  // cacheFilePath throws for a name it refuses; the empty path lets the callers test for that
  // without catching.
  try {
    return engine::FileStore::cacheFilePath(folderPath(), name);
  } catch (const engine::IoError&) {
    return "";
  }
}

void DownloadVideo::showFailure(const std::string& reason) {
  engine::Log::warning("Video not played: " + reason);
  txtDownload->setText(PictureFetch::failureText(reason));
}

void DownloadVideo::DownloadVideoPath(const std::string& address) {
  hide(loaderImage);
  engine::FileStore::createFolder(folderPath());
  const std::string name = PictureFetch::cacheFileName(address);
  // Asking again for the video last requested returns here, without restarting it.
  if (name == previusStandName) return;
  previusStandName = name;
  DownloadOrReproduceVideo(name, address);
}

void DownloadVideo::DownloadOrReproduceVideo(const std::string& name, const std::string& address) {
  const std::string path = videoPath(name);
  if (path.empty()) {
    // An address that names no file ("", ".", ".." after its last "/"): nothing to fetch into.
    showFailure("the address " + engine::quotedForMessage(address) + " names no video file");
    return;
  }
  if (engine::FileStore::fileExists(path)) {
    CheckVideo(name);
    return;
  }
  auto request = engine::Runtime::of(*this).web().get(address, engine::ErrorForm::FileFetch);
  startRoutine(WaitForRequestVideo(request, name), "WaitForRequestVideo " + name);
}

// Request and name are taken by value, so the routine holds both across its waits.
engine::Routine DownloadVideo::WaitForRequestVideo(std::shared_ptr<engine::WebRequest> request,
                                                   std::string name) {
  while (!request->isDone()) {
    if (myVideo->isPlaying()) myVideo->Stop();
    show(loaderImage);
    txtDownload->setText(downloadPercentage(request->progress()));
    co_await engine::nextFrame();
  }
  if (request->error().empty()) {
    hide(loaderImage);
    txtDownload->setText("");
    const std::string path = videoPath(name);
    try {
      // A failed write is only logged here: CheckVideo then finds no file and reports it, or tries
      // the fallback address if one is set.
      engine::FileStore::createIfAbsent(path, request->bytes());
    } catch (const engine::IoError& e) {
      engine::Log::error(std::string("Video not stored: ") + e.what());
    }
    CheckVideo(name);
    co_return;
  }
  const std::string error = request->error();
  // The error text is copied first because reset gives up this routine's hold on the request.
  request.reset();
  co_await engine::waitSeconds(0.1);
  StorageLayout(engine::Runtime::of(*this).dataFolder())
      .writeOutcome(StorageLayout::kVideoError, error);
  co_await engine::nextFrame();
}

void DownloadVideo::CheckVideo(const std::string& name) {
  const std::string path = videoPath(name);
  if (!path.empty() && engine::FileStore::fileExists(path)) {
    myVideo->url = path;
    myVideo->Play();
    return;
  }
  // The fallback address is set by nothing: playing it would play nothing. Say what happened.
  if (!pathVideo.empty()) {
    DownloadVideoPath(pathVideo);
    return;
  }
  showFailure("the video " + engine::quotedForMessage(name) + " is not in the cache");
}

// Plays the path as given, with no check that the file exists.
engine::Routine DownloadVideo::LoadVideo(std::string path) {
  co_await engine::waitSeconds(0.1);
  myVideo->url = path;
  myVideo->Play();
}

}  // namespace app
