#pragma once
// Which camera the app looks through, as given on the command line:
//   webcam[:N]     the V4L2 device /dev/videoN (0 when N is left out)
//   video:PATH     a video file, played at its own frame rate and looped
//   pictures:DIR   the PNG/JPEG/BMP pictures of a folder in name order, shown in turn and looped
#include <stdexcept>
#include <string>

namespace camera {

class CameraSpecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CameraSpec {
  enum class Kind { Webcam, Video, Pictures };
  Kind kind = Kind::Webcam;
  int device = 0;    // webcam
  std::string path;  // video file or picture folder
  // Frames a second; 0 takes the source's own rate (the device's, the file's; 2 for pictures).
  double fps = 0;
  // Whether a video or a picture folder starts again after its last frame.
  bool loop = true;

  // Throws CameraSpecError with a message that names the accepted forms.
  static CameraSpec parse(const std::string& text);
  // "webcam 0", "video /x/y.avi", "pictures /x/dir": for log lines.
  std::string describe() const;
};

}  // namespace camera
