/*
 * Builds the grabber for the spec's kind and returns it only if it opened; otherwise it is
 * destroyed here and the caller gets null with a reason.
 */
#include "camera/frame_grabber.h"

#include "camera/picture_folder_grabber.h"
#include "camera/video_file_grabber.h"
#include "camera/webcam_grabber.h"

namespace camera {

std::unique_ptr<FrameGrabber> openFrameGrabber(const CameraSpec& spec, std::string& why) {
  switch (spec.kind) {
    case CameraSpec::Kind::Webcam: {
      auto webcam = std::make_unique<WebcamGrabber>(spec.device, spec.fps);
      if (webcam->isOpen()) return webcam;
      why = "there is no device /dev/video" + std::to_string(spec.device);
      return nullptr;
    }
    case CameraSpec::Kind::Video: {
      auto video = std::make_unique<VideoFileGrabber>(spec.path, spec.fps, spec.loop);
      if (video->isOpen()) return video;
      why = "the video file does not exist or does not open";
      return nullptr;
    }
    case CameraSpec::Kind::Pictures: {
      auto pictures = std::make_unique<PictureFolderGrabber>(spec.path, spec.fps, spec.loop);
      // The folder grabber reports failure as text, so an empty problem means it is usable.
      if (pictures->problem().empty()) return pictures;
      why = pictures->problem();
      return nullptr;
    }
  }
  // Reached only when the kind holds a value outside the three handled cases.
  why = "unknown camera";
  return nullptr;
}

}  // namespace camera
