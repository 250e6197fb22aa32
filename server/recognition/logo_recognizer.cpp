#include "server/recognition/logo_recognizer.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "server/recognition/picture_bytes.h"
#include "server/recognition/recognition_protocol.h"

namespace recognition {

namespace {

// Where the logo is in the sent picture (recognition_protocol.h): the match's homography maps the
// logo's described pixels (`logo`) to the query's described pixels (`query`, the sent picture
// maybe scaled down to `sent`); the answer's maps fractions of the logo picture to sent pixels.
void addPlacement(nlohmann::json& answer, const cv::Mat& homography, cv::Size logo, cv::Size query,
                  cv::Size sent) {
  const cv::Matx33d fromFractions(logo.width, 0, 0, 0, logo.height, 0, 0, 0, 1);
  const cv::Matx33d toSent(double(sent.width) / query.width, 0, 0, 0,
                           double(sent.height) / query.height, 0, 0, 0, 1);
  cv::Matx33d h = toSent * cv::Matx33d(homography) * fromFractions;
  if (std::abs(h(2, 2)) > 1e-12) h *= 1.0 / h(2, 2);
  answer[kHomography] = std::vector<double>(h.val, h.val + 9);
  answer[kPictureSize] = {sent.width, sent.height};
}

}  // namespace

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
  // The index keeps the points and descriptors; a second copy of them would only take memory.
  for (auto& l : logos_) {
    l.features.points = {};
    l.features.descriptors = cv::Mat();
  }
}

RecognitionAnswer LogoRecognizer::recognize(std::string_view pictureBytes) const {
  using nlohmann::json;
  cv::Mat grey;
  try {
    grey = decodeGreyPicture(pictureBytes);
  } catch (const PictureError& e) {
    return {e.status(), json{{kResult, kRefused}, {kError, e.what()}}.dump()};
  }
  const PictureFeatures query = describePicture(grey, kQueryFeatures);
  const auto match = index_.search(query);
  if (!match) return {200, json{{kResult, kNothingFound}}.dump()};
  const RegisteredLogo& logo = logos_[match->logo];
  json answer{{kResult, kFound},
              {kTargetName, logo.targetName},
              {kUniqueTargetId, logo.uniqueTargetId},
              {kTrackingRating, logo.trackingRating}};
  if (logo.metadata) answer[kMetadata] = *logo.metadata;
  if (!logo.picture.empty()) answer[kLogoPicture] = logo.picture;
  addPlacement(answer, match->homography, logo.features.size, query.size, grey.size());
  return {200, answer.dump()};
}

}  // namespace recognition
