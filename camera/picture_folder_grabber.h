#pragma once
// The pictures of a folder (PNG, JPEG, BMP by their file name ending, in name order), shown in
// turn at a steady rate (2 a second unless told otherwise) and started again after the last when
// looping. A file that does not decode is skipped; a pass in which none decodes ends the source.
#include <filesystem>
#include <string>
#include <vector>

#include "camera/frame_grabber.h"

namespace camera {

class PictureFolderGrabber : public FrameGrabber {
 public:
  PictureFolderGrabber(const std::filesystem::path& folder, double fps, bool loop);
  // The pictures found when the folder was opened; none means the source cannot start.
  const std::vector<std::filesystem::path>& files() const { return files_; }
  // Why the folder gives no pictures ("" when it gives some).
  const std::string& problem() const { return problem_; }

  bool grab(cv::Mat& frame, std::string& why) override;
  double frameRate() const override { return fps_; }

 private:
  std::vector<std::filesystem::path> files_;
  std::string problem_;
  double fps_;
  bool loop_;
  std::size_t next_ = 0;
};

}  // namespace camera
