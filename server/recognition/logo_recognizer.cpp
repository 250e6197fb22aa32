#include "server/recognition/logo_recognizer.h"

#include <nlohmann/json.hpp>

#include "server/recognition/picture_bytes.h"
#include "server/recognition/recognition_protocol.h"

namespace recognition {

RegisteredLogo registerLogo(std::string uniqueTargetId, std::string targetName,
                            std::optional<std::string> metadata, std::string_view pictureBytes) {
  RegisteredLogo logo{std::move(uniqueTargetId), std::move(targetName), std::move(metadata), 0,
                      describePicture(decodeGreyPicture(pictureBytes), kLogoFeatures)};
  logo.trackingRating = trackingRating(logo.features);
  return logo;
}

LogoIndex LogoRecognizer::buildIndex(const std::vector<RegisteredLogo>& logos) {
  std::vector<PictureFeatures> features;
  features.reserve(logos.size());
  for (const auto& l : logos) features.push_back(l.features);
  return LogoIndex(std::move(features));
}

LogoRecognizer::LogoRecognizer(std::vector<RegisteredLogo> logos)
    : logos_(std::move(logos)), index_(buildIndex(logos_)) {
  // The index keeps the features; a second copy of them would only take memory.
  for (auto& l : logos_) l.features = {};
}

RecognitionAnswer LogoRecognizer::recognize(std::string_view pictureBytes) const {
  using nlohmann::json;
  cv::Mat grey;
  try {
    grey = decodeGreyPicture(pictureBytes);
  } catch (const PictureError& e) {
    return {e.status(), json{{kResult, kRefused}, {kError, e.what()}}.dump()};
  }
  const auto match = index_.search(describePicture(grey, kQueryFeatures));
  if (!match) return {200, json{{kResult, kNothingFound}}.dump()};
  const RegisteredLogo& logo = logos_[match->logo];
  json answer{{kResult, kFound},
              {kTargetName, logo.targetName},
              {kUniqueTargetId, logo.uniqueTargetId},
              {kTrackingRating, logo.trackingRating}};
  if (logo.metadata) answer[kMetadata] = *logo.metadata;
  return {200, answer.dump()};
}

}  // namespace recognition
