/*
 * Turns received bytes into an 8-bit grey picture, or throws a PictureError carrying the HTTP
 * status of the refusal. decodeGreyPicture runs its checks from cheapest to dearest: the byte
 * count, the width and height that pictureSize reads from the header, then the decoder itself.
 * pictureSize picks the PNG or JPEG parser by the leading bytes, so other formats OpenCV could
 * decode are refused before they reach it.
 */
#include "server/recognition/picture_bytes.h"

#include <opencv2/imgcodecs.hpp>

#include "server/recognition/recognition_protocol.h"

namespace recognition {

namespace {

unsigned byteAt(std::string_view b, std::size_t i) {
  return static_cast<unsigned char>(b[i]);
}

unsigned big16(std::string_view b, std::size_t i) {
  return byteAt(b, i) << 8 | byteAt(b, i + 1);
}

unsigned long big32(std::string_view b, std::size_t i) {
  return static_cast<unsigned long>(big16(b, i)) << 16 | big16(b, i + 2);
}

[[noreturn]] void notAPicture() {
  throw PictureError(415, "the picture is not a JPEG or PNG");
}

PictureSize pngSize(std::string_view b) {
  // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4).
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") notAPicture();
  const unsigned long w = big32(b, 16), h = big32(b, 20);
  // A PNG side has 32 bits, more than an int holds: 0xFFFFFFFF cast directly would come out as -1
  // and be reported as a picture without pixels. Capped at 2^30 it stays positive and goes on to
  // the side limit.
  const unsigned long cap = 1UL << 30;
  return {static_cast<int>(w > cap ? cap : w), static_cast<int>(h > cap ? cap : h)};
}

// Walks the JPEG segments to the first start-of-frame marker, which holds the size.
PictureSize jpegSize(std::string_view b) {
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (byteAt(b, i) != 0xFF) notAPicture();
    const unsigned marker = byteAt(b, i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    const unsigned length = big16(b, i + 2);
    const bool startOfFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      if (i + 9 > b.size()) break;
      // One precision byte follows the length, then the height, and only then the width.
      return {static_cast<int>(big16(b, i + 7)), static_cast<int>(big16(b, i + 5))};
    }
    if (length < 2) notAPicture();
    // The length counts its own two bytes but not the marker's two: a segment at 2 with length 16
    // puts the next marker at 20.
    i += 2 + length;
  }
  throw PictureError(415, "the JPEG picture ends before its size");
}

}  // namespace

PictureSize pictureSize(std::string_view bytes) {
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
    return pngSize(bytes);
  if (bytes.size() >= 3 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xD8 &&
      byteAt(bytes, 2) == 0xFF)
    return jpegSize(bytes);
  notAPicture();
}

cv::Mat decodeGreyPicture(std::string_view bytes) {
  if (bytes.empty()) throw PictureError(400, "the picture is empty");
  if (static_cast<long>(bytes.size()) > kMaxPictureBytes)
    throw PictureError(413, "the picture is larger than " +
                                std::to_string(kMaxPictureBytes / (1024 * 1024)) + " MB");
  const PictureSize size = pictureSize(bytes);
  if (size.width <= 0 || size.height <= 0) throw PictureError(415, "the picture has no pixels");
  if (size.width > kMaxPictureSide || size.height > kMaxPictureSide)
    throw PictureError(413, "the picture is " + std::to_string(size.width) + "x" +
                                std::to_string(size.height) + " pixels; at most " +
                                std::to_string(kMaxPictureSide) + " a side are read");
  // A header over the caller's bytes, not a copy; the cast only satisfies cv::Mat's constructor,
  // as imdecode does not write to its input.
  const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
  cv::Mat grey = cv::imdecode(raw, cv::IMREAD_GRAYSCALE);
  if (grey.empty()) throw PictureError(415, "the picture does not decode");
  return grey;
}

}  // namespace recognition
