#pragma once
// ORB features of a picture: where each keypoint sits and its 32-byte binary descriptor. Logos
// and camera queries are described the same way, each scaled first so its longer side is at most
// a fixed size (features then compare across picture sizes, and the work per picture is bounded).
#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace recognition {

struct PictureFeatures {
  cv::Size size;                    // of the scaled picture the points refer to
  std::vector<cv::Point2f> points;  // one per descriptor row
  cv::Mat descriptors;              // rows x 32, CV_8U

  std::size_t count() const { return points.size(); }

  // A compact binary form for the database; fromBytes throws std::invalid_argument on bytes
  // that are not one.
  std::string toBytes() const;
  static PictureFeatures fromBytes(std::string_view bytes);
  // The same as base64 text, for a text column.
  std::string toText() const;
  static PictureFeatures fromText(std::string_view text);
};

struct FeatureSettings {
  int maxSide;   // the picture is scaled down to this longer side first
  int features;  // at most this many keypoints
  // Whether to look for keypoints up to the picture's edges (a logo: its edges are part of it;
  // ORB alone keeps 31 pixels away from them).
  bool toTheEdges;
};
// Logos are described at 320 pixels: a logo a third of a 480-pixel camera frame wide then sits
// within two pyramid levels of its registered size (described at 480, the demo logos were found
// only when they filled more than half of the frame).
inline constexpr FeatureSettings kLogoFeatures{320, 600, true};
inline constexpr FeatureSettings kQueryFeatures{640, 800, false};

// The features of an 8-bit grey picture.
PictureFeatures describePicture(const cv::Mat& grey, const FeatureSettings& settings);

// How well a picture can be recognised and tracked, 0 … 5, from its features: their number and
// how evenly they cover the picture (the share of a 4x4 grid's cells holding at least 4 of
// them). A plain or tiny picture gets 0; a busy picture with corners everywhere gets 5.
int trackingRating(const PictureFeatures& features);

}  // namespace recognition
