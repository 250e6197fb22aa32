/*
 * Turns a camera argument into a spec and back into log text. Parsing checks only the form;
 * whether the device or path exists shows when the source is opened.
 */
#include "camera/camera_spec.h"

#include <charconv>

namespace camera {

namespace {

const char* const kForms = "webcam[:N], video:PATH or pictures:DIR";

[[noreturn]] void refuse(const std::string& text, const std::string& why) {
  throw CameraSpecError("camera \"" + text + "\": " + why + " (use " + kForms + ")");
}

bool startsWith(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix compares unequal, so it needs no length check.
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

CameraSpec CameraSpec::parse(const std::string& text) {
  CameraSpec spec;
  if (text == "webcam") return spec;
  if (startsWith(text, "webcam:")) {
    const std::string number = text.substr(7);
    int device = -1;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), device);
    // Parsing stops at the first character that is not a digit, so the end check refuses
    // "webcam:2x", which would otherwise pass as 2.
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() ||
        device < 0 || device > 63)
      refuse(text, "the webcam number must be 0 … 63");
    spec.device = device;
    return spec;
  }
  auto withPath = [&](const std::string& prefix, Kind kind) {
    spec.kind = kind;
    // "video:/x.avi" loses its six-character prefix and leaves "/x.avi"; "video:" alone leaves
    // nothing and is refused.
    spec.path = text.substr(prefix.size());
    if (spec.path.empty()) refuse(text, "the path is missing");
    return spec;
  };
  if (startsWith(text, "video:")) return withPath("video:", Kind::Video);
  if (startsWith(text, "pictures:")) return withPath("pictures:", Kind::Pictures);
  refuse(text, "unknown camera");
}

std::string CameraSpec::describe() const {
  switch (kind) {
    case Kind::Webcam:
      return "webcam " + std::to_string(device);
    case Kind::Video:
      return "video " + path;
    case Kind::Pictures:
      return "pictures " + path;
  }
  return "camera";
}

}  // namespace camera
