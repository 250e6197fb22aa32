#pragma once
// Camera and logo pictures as they arrive (JPEG or PNG bytes), checked before any decoding: the
// size a side is read from the file's header, so an oversized picture is refused without
// spending the memory and time to decode it.
#include <opencv2/core/mat.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace recognition {

// A picture the recognition refuses, with the HTTP status that says why (400, 413, 415).
class PictureError : public std::runtime_error {
 public:
  PictureError(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct PictureSize {
  int width = 0, height = 0;
};

// The size a PNG or JPEG header gives; throws PictureError 415 for other bytes.
PictureSize pictureSize(std::string_view bytes);

// Decodes a JPEG or PNG into an 8-bit grey picture. Refuses (PictureError) empty bytes (400),
// more than kMaxPictureBytes or more than kMaxPictureSide a side (413), and bytes that are not a
// JPEG/PNG or do not decode (415).
cv::Mat decodeGreyPicture(std::string_view bytes);

}  // namespace recognition
