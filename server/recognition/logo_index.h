#pragma once
// The registered logos' features in one index, and the search of a camera picture's features in
// it. Every logo descriptor sits in locality-sensitive hash tables (DescriptorHash, over Hamming
// distance), whose key length grows with the number of descriptors so buckets stay small: the
// cost of a query grows far slower than the number of logos. A query's descriptors
// vote for the logos their near neighbours belong to; the few logos with most votes are then
// verified geometrically: their features are matched to the query's one to one (with a ratio
// test), and a homography found by RANSAC must explain at least kMinInliers of those matches,
// spread over a good part of the logo (an element several logos share, such as lettering, does
// not stand for a whole logo).
// When no logo passes, the answer is no logo, never a guess.
//
// The index does not change once built; searches from several threads at a time are safe and
// do not wait for each other.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "server/recognition/descriptor_hash.h"
#include "server/recognition/picture_features.h"

namespace recognition {

class LogoIndex {
 public:
  static constexpr int kMinInliers = 15;
  static constexpr std::size_t kCandidates = 4;

  explicit LogoIndex(std::vector<PictureFeatures> logos);
  ~LogoIndex();
  LogoIndex(const LogoIndex&) = delete;
  LogoIndex& operator=(const LogoIndex&) = delete;

  std::size_t size() const { return logos_.size(); }
  const PictureFeatures& logo(std::size_t i) const { return logos_[i]; }

  struct Match {
    std::size_t logo;    // index into the logos given at construction
    int inliers;         // query features the logo's homography explains
    cv::Mat homography;  // logo picture → query picture (3x3, CV_64F)
  };
  std::optional<Match> search(const PictureFeatures& query) const;
  // The same search with exact nearest neighbours: every query descriptor is compared with every
  // logo descriptor (brute force). The benchmarks' baseline; its cost grows with the logos.
  std::optional<Match> searchExhaustive(const PictureFeatures& query) const;

 private:
  // `indices` and `distances` hold each query descriptor's two nearest logo descriptors.
  std::vector<std::size_t> candidates(const cv::Mat& indices, const cv::Mat& distances) const;
  std::optional<Match> best(const std::vector<std::size_t>& candidates,
                            const PictureFeatures& query) const;
  std::optional<Match> verify(std::size_t logo, const PictureFeatures& query) const;

  std::vector<PictureFeatures> logos_;
  cv::Mat descriptors_;                   // every logo's descriptors, one after the other
  std::vector<std::uint32_t> owner_;      // the logo of each descriptor row
  std::vector<double> featureArea_;       // of each logo: the area its features span
  std::unique_ptr<DescriptorHash> hash_;  // over descriptors_
};

}  // namespace recognition
