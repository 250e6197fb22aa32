/*
 * Fetches a picture into a cache folder once and reports progress, success and failure through the
 * steps its owner supplies. entry takes a new address, cachedOrDownload picks between the cached
 * file and a request, and waitForRequest polls that request until it ends in the success step or
 * in failed. lastWait_ refers to the routine started by the latest call and stays empty when none
 * was needed.
 */
#include "app/media/picture_fetch.h"

#include "app/shared/storage_layout.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"

namespace app {

namespace {
void run(const PictureFetch::Step& step) {
  if (step) step();
}
}  // namespace

// owner and rememberedName are kept as references, so both must outlive this object.
PictureFetch::PictureFetch(engine::Component& owner, std::string& rememberedName, Steps steps)
    : owner_(owner), rememberedName_(rememberedName), steps_(std::move(steps)) {}

std::string PictureFetch::cacheFileName(const std::string& url) {
  // "a/b/pic.png" gives "pic.png", "a/b/" gives an empty name, and a text without "/" is returned
  // whole.
  auto slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string PictureFetch::dataPath() const {
  return engine::Runtime::of(owner_).dataFolder().path();
}

std::string PictureFetch::cachePath(const std::string& name) const {
  return dataPath() + "/" + steps_.folder() + "/" + name;
}

void PictureFetch::writeOutcome(std::string_view text) const {
  StorageLayout(dataPath()).writeOutcome(steps_.outcomeFile, text);
}

bool PictureFetch::namesAFile(const std::string& name) const {
  try {
    // Called for its exception alone: a refused name throws IoError, and the returned path is
    // dropped.
    engine::FileStore::cacheFilePath(dataPath() + "/" + steps_.folder(), name);
    return true;
  } catch (const engine::IoError&) {
    return false;
  }
}

void PictureFetch::entry(const std::string& url) {
  lastWait_ = {};
  run(steps_.atEntry);
  const std::string name = cacheFileName(url);
  // A name that is no file name is never the remembered one (the remembered name starts empty,
  // like the name of an address ending in "/"): every such call goes on to fail with its error.
  if (name != rememberedName_ || !namesAFile(name)) {
    // Stored before the download starts, so a repeat of the same address during it does not start
    // a second request.
    rememberedName_ = name;
    run(steps_.newNameBefore);
    cachedOrDownload(name, url);
    run(steps_.newNameAfter);
  } else if (steps_.sameName) {
    steps_.sameName(name, url);
  }
}

void PictureFetch::cachedOrDownload(const std::string& name, const std::string& url) {
  lastWait_ = {};
  run(steps_.beforeCheck);
  // A name that is no file name ("", ".", ".."), or that would leave the folder, fails like a
  // download would: the failure is shown and stored, and nothing is written.
  std::string path;
  try {
    path = engine::FileStore::cacheFilePath(dataPath() + "/" + steps_.folder(), name);
  } catch (const engine::IoError& e) {
    engine::Log::warning(std::string("Picture not fetched: ") + e.what());
    run(steps_.beforeRequest);
    lastWait_ = owner_.startRoutine(failed(e.what()), "WaitForRequest (refused name)");
    return;
  }
  if (engine::FileStore::fileExists(path)) {
    if (steps_.cached) steps_.cached(name);
    return;
  }
  run(steps_.beforeRequest);
  auto request = engine::Runtime::of(owner_).web().get(url, engine::ErrorForm::FileFetch);
  lastWait_ = owner_.startRoutine(waitForRequest(request, name), "WaitForRequest " + name);
}

engine::Routine PictureFetch::waitForRequest(std::shared_ptr<engine::WebRequest> request,
                                             std::string name) {
  while (!request->isDone()) {
    if (steps_.eachFrame) steps_.eachFrame(*request);
    co_await engine::nextFrame();
  }
  if (request->error().empty()) {
    // Handed to the success step so that the owner decides when the file is written; it refers to
    // this routine's locals and must not be kept after the call.
    auto writeIfAbsent = [&] {
      auto bytes = request->bytes();
      return engine::FileStore::createIfAbsent(cachePath(name), bytes);
    };
    if (steps_.success) steps_.success(name, writeIfAbsent);
    co_return;
  }
  const std::string error = request->error();
  request.reset();
  // Waiting for the failure routine keeps this one, and with it lastWait_, running until the
  // failure steps are done.
  co_await engine::waitFor(owner_.startRoutine(failed(error), "failed fetch"));
}

engine::Routine PictureFetch::failed(std::string error) {
  if (steps_.failureNow) steps_.failureNow(failureText(error));
  co_await engine::waitSeconds(0.1);
  if (steps_.failureAfter) steps_.failureAfter(error);
  if (steps_.frameAfterFailure) co_await engine::nextFrame();
}

}  // namespace app
