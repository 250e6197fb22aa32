/*
 * Lists a folder's pictures once, in the constructor, and then decodes one from disk per grab(),
 * with next_ keeping the place between calls. The list is not refreshed, so a file added later is
 * not shown. If the folder cannot be used, files_ stays empty and grab() fails at once, while
 * problem() holds the more exact reason.
 */
#include "camera/picture_folder_grabber.h"

#include <algorithm>
#include <cctype>
#include <opencv2/imgcodecs.hpp>
#include <system_error>

namespace camera {

namespace {

constexpr double kDefaultFps = 2;

bool isPicture(const std::filesystem::path& file) {
  std::string ending = file.extension().string();
  // std::tolower is undefined for negative values, hence the unsigned char; "A.JPG" passes as
  // ".jpg".
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ending == ".png" || ending == ".jpg" || ending == ".jpeg" || ending == ".bmp";
}

}  // namespace

PictureFolderGrabber::PictureFolderGrabber(const std::filesystem::path& folder, double fps,
                                           bool loop)
    : fps_(fps > 0 ? fps : kDefaultFps), loop_(loop) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    problem_ = "the folder does not exist";
    return;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file(error) && isPicture(entry.path())) files_.push_back(entry.path());
  // Directory iteration has no specified order. Names compare as text, so "10.png" comes before
  // "2.png".
  std::sort(files_.begin(), files_.end());
  if (files_.empty()) problem_ = "the folder holds no PNG, JPEG or BMP pictures";
}

bool PictureFolderGrabber::grab(cv::Mat& frame, std::string& why) {
  // At most one try per file, or a looping folder in which nothing decodes would never return.
  // With 3 files and next_ at 2, the tries are 2, 0, 1.
  for (std::size_t tried = 0; tried < files_.size(); ++tried) {
    if (next_ == files_.size()) {
      if (!loop_) {
        why = "the last picture was shown";
        return false;
      }
      next_ = 0;
    }
    frame = cv::imread(files_[next_++].string(), cv::IMREAD_COLOR);
    if (!frame.empty()) return true;
  }
  why = "no picture in the folder decodes";
  return false;
}

}  // namespace camera
