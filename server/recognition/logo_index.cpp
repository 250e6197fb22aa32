#include "server/recognition/logo_index.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <unordered_map>

namespace recognition {

namespace {

constexpr int kNearEnough = 64;  // Hamming distance of a usable neighbour (of 256 bits)
constexpr double kRatio = 0.8;   // the nearest must be this much nearer than the second
// The votes a logo needs to be verified. They only choose the candidates (the verification
// decides), and a weak view (small, blurred, half covered) gets few. With 3, chance alignments
// reach the verification often enough that one frame without a logo in the benchmark's 200 was
// answered with a logo.
constexpr int kMinVotes = 4;
// A logo with less than a quarter of the leader's votes is not verified: a true view gets many
// more votes than the chance ones every logo collects (about 8 each with 100 logos registered).
constexpr int kLeaderShare = 4;
constexpr double kRansacPixels = 4.0;
// The inliers must span this share of the area the logo's own features span.
constexpr double kMinCoverage = 0.15;
// A true view explains most of the one-to-one matches; a chance alignment explains a few.
constexpr double kMinInlierShare = 0.6;
// With at least that share of inliers, 100 rounds of RANSAC miss the homography with a chance
// of 1 in a million (1 - 0.6^4 per round); a candidate with fewer inliers is refused anyway, so
// more rounds would only spend time on wrong logos.
constexpr int kRansacRounds = 100;

// Whether the logo's outline, carried into the query by `h`, is a plausible picture of it: a
// convex quadrilateral of a sensible size, not folded or collapsed.
bool plausible(const cv::Mat& h, const cv::Size& logo, const cv::Size& query) {
  if (h.empty()) return false;
  const std::vector<cv::Point2f> corners = {
      {0, 0},
      {static_cast<float>(logo.width), 0},
      {static_cast<float>(logo.width), static_cast<float>(logo.height)},
      {0, static_cast<float>(logo.height)}};
  std::vector<cv::Point2f> seen;
  cv::perspectiveTransform(corners, seen, h);
  if (!cv::isContourConvex(seen)) return false;
  const double area = cv::contourArea(seen);
  const double queryArea = static_cast<double>(query.width) * query.height;
  return area > queryArea / 400 && area < queryArea * 16;
}

// Whether the inliers cover enough of the logo: a shared element (the same lettering or emblem
// on several exhibitors' logos) must not stand for a whole logo.
double hullArea(const std::vector<cv::Point2f>& points) {
  if (points.size() < 3) return 0;
  std::vector<cv::Point2f> hull;
  cv::convexHull(points, hull);
  return cv::contourArea(hull);
}

}  // namespace

LogoIndex::LogoIndex(std::vector<PictureFeatures> logos) : logos_(std::move(logos)) {
  std::size_t rows = 0;
  for (const auto& l : logos_) rows += l.count();
  descriptors_.create(static_cast<int>(rows), 32, CV_8U);
  owner_.reserve(rows);
  featureArea_.reserve(logos_.size());
  for (const auto& l : logos_) featureArea_.push_back(hullArea(l.points));
  int row = 0;
  for (std::size_t i = 0; i < logos_.size(); ++i) {
    if (logos_[i].count() == 0) continue;
    const cv::Range rows(row, row + logos_[i].descriptors.rows);
    logos_[i].descriptors.copyTo(descriptors_.rowRange(rows));
    logos_[i].descriptors = descriptors_.rowRange(rows);  // one copy of every descriptor
    row = rows.end;
    owner_.insert(owner_.end(), logos_[i].count(), static_cast<std::uint32_t>(i));
  }
  hash_ = std::make_unique<DescriptorHash>(descriptors_);
}

LogoIndex::~LogoIndex() = default;

std::vector<std::size_t> LogoIndex::candidates(const cv::Mat& indices,
                                               const cv::Mat& distances) const {
  std::unordered_map<std::uint32_t, int> votes;
  for (int q = 0; q < indices.rows; ++q) {
    const int first = indices.at<int>(q, 0), second = indices.at<int>(q, 1);
    if (first < 0 || static_cast<std::size_t>(first) >= owner_.size()) continue;
    const int d1 = distances.at<int>(q, 0);
    if (d1 > kNearEnough) continue;
    const bool hasSecond = second >= 0 && static_cast<std::size_t>(second) < owner_.size();
    // Two near neighbours on different logos make the feature ambiguous: it votes for neither.
    if (hasSecond && owner_[second] != owner_[first] && d1 >= kRatio * distances.at<int>(q, 1))
      continue;
    ++votes[owner_[first]];
  }
  std::vector<std::pair<int, std::uint32_t>> ranked;
  for (const auto& [logo, n] : votes)
    if (n >= kMinVotes) ranked.emplace_back(n, logo);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::size_t> best;
  for (std::size_t i = 0;
       i < ranked.size() && i < kCandidates && ranked[i].first * kLeaderShare >= ranked[0].first;
       ++i)
    best.push_back(ranked[i].second);
  return best;
}

std::optional<LogoIndex::Match> LogoIndex::verify(std::size_t logo,
                                                  const PictureFeatures& query) const {
  const PictureFeatures& l = logos_[logo];
  if (l.count() < 4) return std::nullopt;
  // Each query feature's two nearest among the logo's, exactly (what OpenCV's brute-force matcher
  // with k = 2 gives, at a fraction of its cost on this build), then the ratio test.
  std::vector<cv::Point2f> from, to;
  for (int q = 0; q < query.descriptors.rows; ++q) {
    const DescriptorHash::Nearest p =
        DescriptorHash::nearestAmong(query.descriptors.ptr<std::uint8_t>(q), l.descriptors);
    if (p.second < 0 || p.firstDistance > kNearEnough ||
        p.firstDistance >= kRatio * p.secondDistance)
      continue;
    from.push_back(l.points[static_cast<std::size_t>(p.first)]);
    to.push_back(query.points[static_cast<std::size_t>(q)]);
  }
  if (static_cast<int>(from.size()) < kMinInliers) return std::nullopt;
  std::vector<unsigned char> inlierMask;
  cv::Mat h =
      cv::findHomography(from, to, cv::RANSAC, kRansacPixels, inlierMask, kRansacRounds, 0.995);
  std::vector<cv::Point2f> inlierPoints;
  for (std::size_t i = 0; i < inlierMask.size(); ++i)
    if (inlierMask[i]) inlierPoints.push_back(from[i]);
  const int inliers = static_cast<int>(inlierPoints.size());
  if (inliers < kMinInliers || inliers < kMinInlierShare * static_cast<double>(from.size()) ||
      !plausible(h, l.size, query.size) ||
      hullArea(inlierPoints) < kMinCoverage * featureArea_[logo])
    return std::nullopt;
  return Match{logo, inliers, h};
}

std::optional<LogoIndex::Match> LogoIndex::best(const std::vector<std::size_t>& candidates,
                                                const PictureFeatures& query) const {
  std::optional<Match> found;
  for (std::size_t logo : candidates) {
    auto match = verify(logo, query);
    if (match && (!found || match->inliers > found->inliers)) found = std::move(match);
  }
  return found;
}

std::optional<LogoIndex::Match> LogoIndex::search(const PictureFeatures& query) const {
  if (hash_->size() == 0 || query.count() == 0) return std::nullopt;
  const int n = static_cast<int>(query.count());
  cv::Mat indices(n, 2, CV_32S), distances(n, 2, CV_32S);
  for (int q = 0; q < n; ++q) {
    const DescriptorHash::Nearest near = hash_->nearest(query.descriptors.ptr<std::uint8_t>(q));
    indices.at<int>(q, 0) = near.first;
    indices.at<int>(q, 1) = near.second;
    distances.at<int>(q, 0) = near.firstDistance;
    distances.at<int>(q, 1) = near.secondDistance;
  }
  return best(candidates(indices, distances), query);
}

std::optional<LogoIndex::Match> LogoIndex::searchExhaustive(const PictureFeatures& query) const {
  if (descriptors_.empty() || query.count() == 0) return std::nullopt;
  // Every query descriptor against every logo descriptor, exactly, the query's descriptors shared
  // out over OpenCV's threads. (OpenCV's brute-force matcher gives the same two nearest, at about
  // seven times the cost on this build: the faster of the two is the baseline.)
  const int n = static_cast<int>(query.count());
  cv::Mat indices(n, 2, CV_32S), distances(n, 2, CV_32S);
  cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& range) {
    for (int q = range.start; q < range.end; ++q) {
      const DescriptorHash::Nearest near =
          DescriptorHash::nearestAmong(query.descriptors.ptr<std::uint8_t>(q), descriptors_);
      indices.at<int>(q, 0) = near.first;
      indices.at<int>(q, 1) = near.second;
      distances.at<int>(q, 0) = near.firstDistance;
      distances.at<int>(q, 1) = near.secondDistance;
    }
  });
  return best(candidates(indices, distances), query);
}

}  // namespace recognition
