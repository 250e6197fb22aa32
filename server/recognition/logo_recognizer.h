#pragma once
// The fair server's logo recognition: the registered logos in a LogoIndex, and the answer to one
// camera picture — bytes in, an HTTP status and a JSON body out (recognition_protocol.h). The
// work per request is bounded: the picture is refused before decoding when it is too large, it
// is scaled down before its features are taken, and a fixed number of candidate logos is
// verified.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/recognition/logo_index.h"
#include "server/recognition/picture_features.h"

namespace recognition {

// A logo as registered at import: the target it stands for and its features.
struct RegisteredLogo {
  std::string uniqueTargetId;
  std::string targetName;
  std::optional<std::string> metadata;
  int trackingRating = 0;
  PictureFeatures features;
  // The address of the logo's picture on this server ("/files/logos/x.png"); "" when it has none.
  std::string picture{};
};

// The features and rating of a logo picture (JPEG or PNG bytes); throws PictureError for bytes
// that are not a picture it reads.
RegisteredLogo registerLogo(std::string uniqueTargetId, std::string targetName,
                            std::optional<std::string> metadata, std::string_view pictureBytes);

struct RecognitionAnswer {
  int status = 200;
  std::string body;  // JSON
};

class LogoRecognizer {
 public:
  explicit LogoRecognizer(std::vector<RegisteredLogo> logos);

  std::size_t size() const { return logos_.size(); }
  // Safe to call from several threads at a time.
  RecognitionAnswer recognize(std::string_view pictureBytes) const;

 private:
  static LogoIndex buildIndex(const std::vector<RegisteredLogo>& logos);
  std::vector<RegisteredLogo> logos_;
  LogoIndex index_;
};

}  // namespace recognition
