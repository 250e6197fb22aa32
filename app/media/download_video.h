#pragma once
// The video download: a video is downloaded once into the folder "videos" of the data folder and
// played from there with the device's video player; a video already cached plays at once. It
// follows the picture fetch's cache scheme (file name from the address, cached-or-download step,
// wait routine, display step) with its own folder, progress label and failure file
// ("/VideoError", written only on failure).
//
// When the cached file is missing after a successful download (the name could not be written),
// the progress label shows the failure text "Contenido no encontrado, Error: " + the reason
// instead of playing nothing: `pathVideo`, the fallback address, is set by nothing.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/net/web_request.h"
#include "engine/runtime/video_player.h"
#include "engine/ui/label.h"

namespace app {

class DownloadVideo : public engine::Component {
 public:
  std::string dirProd = "videos";
  std::string previusStandName;
  engine::Ref<engine::Label> txtDownload;
  engine::Ref<engine::GameObject> loaderImage;
  engine::Ref<engine::VideoPlayer> myVideo;
  // The fallback address of the display step; nothing sets it (see above).
  static inline std::string pathVideo;

  void DownloadVideoPath(const std::string& address);
  void DownloadOrReproduceVideo(const std::string& name, const std::string& address);
  engine::Routine WaitForRequestVideo(std::shared_ptr<engine::WebRequest> request,
                                      std::string name);
  void CheckVideo(const std::string& name);
  engine::Routine LoadVideo(std::string path);

  std::string typeName() const override { return "DownloadVideo"; }

 private:
  std::string folderPath() const;
  // The cache file's path; "" (after the failure text) when the name is no file name.
  std::string videoPath(const std::string& name);
  void showFailure(const std::string& reason);
};

}  // namespace app
