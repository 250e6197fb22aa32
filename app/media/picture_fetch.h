#pragma once
// The one scheme by which every picture from the web is shown: the address is reduced to a cache
// file name; a file already in the cache folder is shown from there at once; otherwise it is
// downloaded, written to the folder only when still absent (never replaced) and then shown from
// the file. Each owner (stand image, 2D image, product picture, article image) supplies the steps
// in which its instance differs: widgets, progress display, failure display.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/net/web_request.h"

namespace app {

class PictureFetch {
 public:
  using NameStep = std::function<void(const std::string& name)>;
  using Step = std::function<void()>;

  struct Steps {
    std::function<std::string()> folder;  // the owner's cache folder field
    std::string_view outcomeFile;         // "/ServerMessage", "/ServerMessageProd", ...
    Step atEntry;                         // entry, before the name is compared
    Step newNameBefore;                   // entry, new name: after remembering the name
    Step newNameAfter;                    // entry, new name: after the cached-or-download step
    std::function<void(const std::string& name, const std::string& url)> sameName;
    Step beforeCheck;    // first step of cached-or-download
    NameStep cached;     // the file is in the cache
    Step beforeRequest;  // the file is not: before the download starts
    std::function<void(const engine::WebRequest& request)> eachFrame;  // while downloading
    // Done without error; `writeIfAbsent` writes the reply into the cache unless the file is
    // there already and returns whether it wrote.
    std::function<void(const std::string& name, const std::function<bool()>& writeIfAbsent)>
        success;
    std::function<void(const std::string& failureText)> failureNow;
    std::function<void(const std::string& error)> failureAfter;  // 0.1 s later
    bool frameAfterFailure = false;  // one more frame before the wait routine ends
  };

  PictureFetch(engine::Component& owner, std::string& rememberedName, Steps steps);

  // The entry: called with a picture's address.
  void entry(const std::string& url);
  // The cached-or-download step.
  void cachedOrDownload(const std::string& name, const std::string& url);
  // The wait routine of a started download.
  engine::Routine waitForRequest(std::shared_ptr<engine::WebRequest> request, std::string name);

  std::string cachePath(const std::string& name) const;
  // The wait routine the last entry or cached-or-download step started (a download, or the
  // failure of a refused name); an ended handle when it started none (a cached file, the
  // remembered name).
  const engine::RoutineHandle& lastWait() const { return lastWait_; }
  void writeOutcome(std::string_view text) const;

  // The text after the last "/" of the address, verbatim (an address without "/" is its own name).
  static std::string cacheFileName(const std::string& url);
  static std::string failureText(const std::string& error) {
    return "Contenido no encontrado, Error: " + error;
  }

 private:
  std::string dataPath() const;
  // Whether `name` can be a file of the cache folder ("", ".", ".." and names with "/" cannot).
  bool namesAFile(const std::string& name) const;
  // What a failed download does: the failure shown at once, stored 0.1 s later.
  engine::Routine failed(std::string error);

  engine::Component& owner_;
  std::string& rememberedName_;
  Steps steps_;
  engine::RoutineHandle lastWait_;
};

}  // namespace app
