#include "ar/tracking/logo_tracker.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <stdexcept>
#include <string>

namespace ar {

namespace {

struct Fit {
  cv::Matx33d homography;
  int inliers = 0;
  double error = 0;
  double coverage = 0;  // of the reference picture, by the inliers' convex hull
};

const cv::Size kFlowWindow(21, 21);
const int kFlowLevels = 3;
const cv::TermCriteria kFlowCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03);
// ORB on the reference picture works on at most this many pixels on its longer side; larger
// pictures are scaled down first (the keypoints are scaled back).
const int kReferenceDetectionSide = 480;
const int kMaxReferenceSide = 4096;
// Features sit at least this far apart (pixels).
const double kMinFeatureDistance = 8;
// The logo's brightness is measured inside its outline shrunk by this factor toward its centre,
// so that none of the background around it counts.
const double kInnerOutline = 0.9;
// Lowe's ratio test when matching ORB descriptors.
const float kMatchRatio = 0.8f;
const double kDetectionRansacThreshold = 5.0;
// Tying the points to the reference picture: flow from the warped picture to the frame starts
// within a few pixels of the answer, so a small window and pyramid do.
const cv::Size kAnchorWindow(15, 15);
const int kAnchorLevels = 2;
const int kAnchorMargin = 8;
// Strong corners of the reference picture, at most this many.
const int kReferenceFeatures = 600;

cv::Mat grey(const cv::Mat& image, const char* what) {
  if (image.empty())
    throw std::invalid_argument(std::string("LogoTracker: the ") + what + " is empty");
  if (image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3))
    throw std::invalid_argument(std::string("LogoTracker: the ") + what +
                                " must be an 8-bit grey or BGR picture");
  if (image.channels() == 1) return image;
  cv::Mat g;
  cv::cvtColor(image, g, cv::COLOR_BGR2GRAY);
  return g;
}

double rmsError(const cv::Matx33d& h, const std::vector<cv::Point2f>& reference,
                const std::vector<cv::Point2f>& frame) {
  double squares = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    const cv::Point2d p = mapPoint(h, reference[i]);
    const double dx = p.x - frame[i].x, dy = p.y - frame[i].y;
    squares += dx * dx + dy * dy;
  }
  return reference.empty() ? 0 : std::sqrt(squares / static_cast<double>(reference.size()));
}

double coverageOf(const std::vector<cv::Point2f>& reference, cv::Size picture) {
  if (reference.size() < 3) return 0;
  std::vector<cv::Point2f> hull;
  cv::convexHull(reference, hull);
  return cv::contourArea(hull) / picture.area();
}

// RANSAC homography reference → frame; keeps only the inliers in both lists.
std::optional<Fit> fitHomography(std::vector<cv::Point2f>& reference,
                                 std::vector<cv::Point2f>& frame, double threshold,
                                 int minInliers) {
  if (static_cast<int>(reference.size()) < std::max(4, minInliers)) return std::nullopt;
  std::vector<unsigned char> mask;
  cv::Mat h = cv::findHomography(reference, frame, cv::RANSAC, threshold, mask, 2000, 0.995);
  if (h.empty()) return std::nullopt;
  size_t kept = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    if (!mask[i]) continue;
    reference[kept] = reference[i];
    frame[kept] = frame[i];
    ++kept;
  }
  reference.resize(kept);
  frame.resize(kept);
  if (static_cast<int>(kept) < minInliers) return std::nullopt;
  const cv::Matx33d homography(h);
  return Fit{homography, static_cast<int>(kept), rmsError(homography, reference, frame), 0};
}

// Points that cover only a sliver of the logo (the rest hidden) leave a full homography free to
// swing wildly away from them. Then the previous homography moved by a similarity (shift, turn,
// scale) fitted to the same points is kept instead: it cannot bend the logo's unseen part.
void steady(Fit& fit, const std::vector<cv::Point2f>& reference,
            const std::vector<cv::Point2f>& frame, const cv::Matx33d* previous, cv::Size picture,
            double minCoverage, double threshold) {
  fit.coverage = coverageOf(reference, picture);
  if (fit.coverage >= minCoverage || !previous) return;
  std::vector<cv::Point2f> before;
  for (const auto& r : reference) {
    const cv::Point2d p = mapPoint(*previous, r);
    before.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  }
  const cv::Mat a =
      cv::estimateAffinePartial2D(before, frame, cv::noArray(), cv::RANSAC, threshold);
  if (a.empty()) return;
  const cv::Matx33d motion(a.at<double>(0, 0), a.at<double>(0, 1), a.at<double>(0, 2),
                           a.at<double>(1, 0), a.at<double>(1, 1), a.at<double>(1, 2), 0, 0, 1);
  fit.homography = motion * *previous;
  fit.error = rmsError(fit.homography, reference, frame);
}

bool inside(cv::Point2f p, cv::Size size, double margin) {
  return p.x >= -margin && p.y >= -margin && p.x <= size.width + margin &&
         p.y <= size.height + margin;
}

// The logo's outline (shrunk toward its centre) as a mask over the frame.
cv::Mat outlineMask(const std::vector<cv::Point2f>& corners, cv::Size size) {
  cv::Point2f centre(0, 0);
  for (const auto& c : corners) centre += c * 0.25f;
  std::vector<cv::Point> polygon;
  for (const auto& c : corners) {
    const cv::Point2f p = centre + (c - centre) * static_cast<float>(kInnerOutline);
    polygon.emplace_back(cvRound(p.x), cvRound(p.y));
  }
  cv::Mat mask(size, CV_8U, cv::Scalar(0));
  cv::fillConvexPoly(mask, polygon, cv::Scalar(255));
  return mask;
}

void checkOptions(const LogoTrackerOptions& o) {
  auto require = [](bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("LogoTracker: ") + what);
  };
  require(o.logoWidthMetres > 0 && std::isfinite(o.logoWidthMetres),
          "the logo's width must be above 0 metres");
  require(o.fieldOfView > 0 && o.fieldOfView < 180,
          "the field of view must lie between 0 and 180 degrees");
  require(o.minInliers >= 4, "minInliers must be at least 4 (a homography needs 4 points)");
  require(o.minTrackedInliers >= o.minInliers && o.maxPoints >= o.minTrackedInliers,
          "the point counts must grow: minInliers <= minTrackedInliers <= maxPoints");
  require(o.minDetectionInliers >= 4 && o.detectionFeatures >= o.minDetectionInliers,
          "minDetectionInliers must be at least 4 and detectionFeatures no fewer");
  require(o.coastFrames >= 0, "coastFrames must not be negative");
  require(o.ransacThreshold > 0 && o.maxForwardBackwardError > 0 && o.maxTrackedError > 0,
          "the pixel thresholds must be above 0");
}

}  // namespace

LogoTracker::LogoTracker(const cv::Mat& reference, LogoTrackerOptions options)
    : options_(options), reference_(grey(reference, "reference picture").clone()) {
  if (reference_.cols < 32 || reference_.rows < 32)
    throw std::invalid_argument("LogoTracker: the reference picture is smaller than 32x32 pixels");
  // The picture comes from outside (the recognition service); its work here grows with its area.
  if (reference_.cols > kMaxReferenceSide || reference_.rows > kMaxReferenceSide)
    throw std::invalid_argument("LogoTracker: the reference picture is larger than " +
                                std::to_string(kMaxReferenceSide) + " pixels on a side");
  checkOptions(options_);

  const int longer = std::max(reference_.cols, reference_.rows);
  const double scale =
      longer > kReferenceDetectionSide ? double(kReferenceDetectionSide) / longer : 1.0;
  cv::Mat small = reference_;
  if (scale < 1.0) cv::resize(reference_, small, {}, scale, scale, cv::INTER_AREA);
  orb_ = cv::ORB::create(1000);
  std::vector<cv::KeyPoint> keypoints;
  orb_->detectAndCompute(small, cv::noArray(), keypoints, referenceDescriptors_);
  if (static_cast<int>(keypoints.size()) < options_.minDetectionInliers)
    throw std::invalid_argument(
        "LogoTracker: the reference picture has too few features to track (" +
        std::to_string(keypoints.size()) + " found)");
  for (const auto& k : keypoints) referenceKeypoints_.push_back(k.pt * (1.0 / scale));
  orb_->setMaxFeatures(options_.detectionFeatures);
  // Corners near the picture's edge would have the background in their window.
  std::vector<cv::Point2f> strong;
  cv::goodFeaturesToTrack(reference_, strong, kReferenceFeatures, 0.01, 4.0);
  const float edge = std::max(6.0f, 0.04f * std::min(reference_.cols, reference_.rows));
  for (const auto& p : strong)
    if (p.x >= edge && p.y >= edge && p.x <= reference_.cols - edge &&
        p.y <= reference_.rows - edge)
      referenceFeatures_.push_back(p);
}

PlaneSize LogoTracker::plane() const {
  return {reference_.size(), options_.logoWidthMetres};
}

CameraIntrinsics LogoTracker::camera() const {
  return {frame_.cols, frame_.rows, options_.fieldOfView};
}

void LogoTracker::reset() {
  framePoints_.clear();
  referencePoints_.clear();
  previousPyramid_.clear();
  state_ = {};
  started_ = false;
  everFound_ = false;
  lostFrames_ = 0;
}

void LogoTracker::prepare(const cv::Mat& frame) {
  frame_ = grey(frame, "frame");
  pyramid_.clear();
  cv::buildOpticalFlowPyramid(frame_, pyramid_, kFlowWindow, kFlowLevels, true);
  if (!previousPyramid_.empty() && previousPyramid_[0].size() != pyramid_[0].size()) {
    // Another frame size: the followed points mean nothing in it.
    previousPyramid_.clear();
    framePoints_.clear();
    referencePoints_.clear();
  }
}

const LogoTrackState& LogoTracker::start(const cv::Mat& frame,
                                         const std::optional<cv::Matx33d>& homography) {
  reset();
  started_ = true;
  prepare(frame);
  bool found = false;
  if (homography && plausible(*homography)) found = anchor(*homography, false);
  if (!found) found = detect();
  if (!found) coast();
  std::swap(previousPyramid_, pyramid_);
  return state_;
}

const LogoTrackState& LogoTracker::track(const cv::Mat& frame) {
  if (!started_) return start(frame);
  prepare(frame);
  bool found = !framePoints_.empty() && !previousPyramid_.empty() && follow();
  if (!found) found = detect();
  if (found)
    state_.points = static_cast<int>(framePoints_.size());
  else
    coast();
  std::swap(previousPyramid_, pyramid_);
  return state_;
}

// Optical flow from the previous frame, checked backwards, then this frame's homography.
bool LogoTracker::follow() {
  std::vector<cv::Point2f> next, back;
  std::vector<unsigned char> forwardOk, backwardOk;
  std::vector<float> errors;
  cv::calcOpticalFlowPyrLK(previousPyramid_, pyramid_, framePoints_, next, forwardOk, errors,
                           kFlowWindow, kFlowLevels, kFlowCriteria);
  cv::calcOpticalFlowPyrLK(pyramid_, previousPyramid_, next, back, backwardOk, errors, kFlowWindow,
                           kFlowLevels, kFlowCriteria);
  std::vector<cv::Point2f> reference, current;
  const double maxSquared = options_.maxForwardBackwardError * options_.maxForwardBackwardError;
  for (size_t i = 0; i < next.size(); ++i) {
    if (!forwardOk[i] || !backwardOk[i] || !inside(next[i], frame_.size(), -1.0)) continue;
    const cv::Point2f d = back[i] - framePoints_[i];
    if (d.dot(d) > maxSquared) continue;
    reference.push_back(referencePoints_[i]);
    current.push_back(next[i]);
  }
  framePoints_.clear();
  referencePoints_.clear();
  auto fit = fitHomography(reference, current, options_.ransacThreshold, options_.minInliers);
  if (!fit) return false;
  steady(*fit, reference, current, previous(), reference_.size(), options_.minCoverage,
         options_.ransacThreshold);
  if (!plausible(fit->homography)) return false;
  return anchor(fit->homography, false);
}

// ORB features of the frame matched to the reference picture's, a RANSAC homography, then the
// reference's own features refined onto the frame (anchor).
bool LogoTracker::detect() {
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  orb_->detectAndCompute(frame_, cv::noArray(), keypoints, descriptors);
  if (static_cast<int>(keypoints.size()) < options_.minDetectionInliers) return false;
  cv::BFMatcher matcher(cv::NORM_HAMMING);
  std::vector<std::vector<cv::DMatch>> matches;
  matcher.knnMatch(descriptors, referenceDescriptors_, matches, 2);
  std::vector<cv::Point2f> reference, current;
  for (const auto& m : matches) {
    if (m.size() < 2 || m[0].distance >= kMatchRatio * m[1].distance) continue;
    reference.push_back(referenceKeypoints_[m[0].trainIdx]);
    current.push_back(keypoints[m[0].queryIdx].pt);
  }
  const auto fit =
      fitHomography(reference, current, kDetectionRansacThreshold, options_.minDetectionInliers);
  if (!fit || !plausible(fit->homography)) return false;
  return anchor(fit->homography, true);
}

// From a predicted homography (the flow's, the recogniser's or ORB's): the reference picture
// warped by it over the logo's part of the frame, the reference's own strong corners placed
// there (so their reference positions are exact), moved onto the real frame by optical flow,
// and the homography fitted again. Done on every frame, this ties the followed points to the
// reference picture, so their errors do not add up from frame to frame (no drift), and a rough
// homography that is a few pixels off becomes an accurate one. The warped picture is first
// matched to the frame's brightness (light, exposure).
bool LogoTracker::anchor(const cv::Matx33d& predicted, bool detected) {
  const std::vector<cv::Point2f> outline = corners(predicted);
  const cv::Rect area =
      (cv::boundingRect(outline) + cv::Size(2 * kAnchorMargin, 2 * kAnchorMargin) -
       cv::Point(kAnchorMargin, kAnchorMargin)) &
      cv::Rect({0, 0}, frame_.size());
  if (area.width < 16 || area.height < 16) return false;
  const cv::Matx33d shift(1, 0, -area.x, 0, 1, -area.y, 0, 0, 1);
  const cv::Matx33d toArea = shift * predicted;

  // Reference corners where the prediction puts them, at most one per cell of the frame.
  std::vector<cv::Point2f> reference, seeds;
  std::vector<unsigned char> taken;
  const int cell = static_cast<int>(kMinFeatureDistance);
  const int columns = area.width / cell + 1, rows = area.height / cell + 1;
  taken.assign(static_cast<size_t>(columns * rows), 0);
  for (const auto& r : referenceFeatures_) {
    const cv::Point2d q = mapPoint(toArea, r);
    const cv::Point2f p(static_cast<float>(q.x), static_cast<float>(q.y));
    if (!inside(p + cv::Point2f(area.tl()), frame_.size(), -kAnchorMargin)) continue;
    if (p.x < 0 || p.y < 0 || p.x >= area.width || p.y >= area.height) continue;
    unsigned char& slot = taken[static_cast<size_t>(int(p.y) / cell * columns + int(p.x) / cell)];
    if (slot) continue;
    slot = 1;
    reference.push_back(r);
    seeds.push_back(p);
    if (static_cast<int>(seeds.size()) >= options_.maxPoints) break;
  }
  if (static_cast<int>(seeds.size()) < options_.minInliers) return false;

  cv::Mat warped;
  cv::warpPerspective(reference_, warped, cv::Mat(toArea), area.size(), cv::INTER_LINEAR,
                      cv::BORDER_REPLICATE);
  const cv::Mat view = frame_(area);
  cv::Mat mask = outlineMask(corners(toArea), area.size());
  cv::Scalar frameMean, frameDev, warpedMean, warpedDev;
  cv::meanStdDev(view, frameMean, frameDev, mask);
  cv::meanStdDev(warped, warpedMean, warpedDev, mask);
  if (warpedDev[0] > 1e-3) {
    const double gain = frameDev[0] / warpedDev[0];
    warped.convertTo(warped, CV_8U, gain, frameMean[0] - gain * warpedMean[0]);
  }
  std::vector<cv::Point2f> moved, back;
  std::vector<unsigned char> ok, backOk;
  std::vector<float> errors;
  cv::calcOpticalFlowPyrLK(warped, view, seeds, moved, ok, errors, kAnchorWindow, kAnchorLevels,
                           kFlowCriteria);
  cv::calcOpticalFlowPyrLK(view, warped, moved, back, backOk, errors, kAnchorWindow, kAnchorLevels,
                           kFlowCriteria);
  std::vector<cv::Point2f> kept, current;
  const double maxSquared = options_.maxForwardBackwardError * options_.maxForwardBackwardError;
  const cv::Point2f offset(static_cast<float>(area.x), static_cast<float>(area.y));
  for (size_t i = 0; i < seeds.size(); ++i) {
    const cv::Point2f d = back[i] - seeds[i];
    const cv::Point2f p = moved[i] + offset;
    if (!ok[i] || !backOk[i] || d.dot(d) > maxSquared || !inside(p, frame_.size(), -1.0)) continue;
    kept.push_back(reference[i]);
    current.push_back(p);
  }
  auto fit = fitHomography(kept, current, options_.ransacThreshold, options_.minInliers);
  if (!fit) return false;
  steady(*fit, kept, current, previous(), reference_.size(), options_.minCoverage,
         options_.ransacThreshold);
  if (!accept(fit->homography, fit->inliers, fit->error, fit->coverage, detected)) return false;
  framePoints_ = std::move(current);
  referencePoints_ = std::move(kept);
  state_.points = static_cast<int>(framePoints_.size());
  return true;
}

const cv::Matx33d* LogoTracker::previous() const {
  return state_.pose ? &state_.homography : nullptr;
}

bool LogoTracker::accept(const cv::Matx33d& homography, int inliers, double error, double coverage,
                         bool detected) {
  const Fit fit{homography, inliers, error, coverage};
  if (!plausible(fit.homography)) return false;
  const auto pose = poseFromHomography(fit.homography, plane(), camera());
  if (!pose) return false;
  state_.homography = fit.homography;
  const auto c = corners(fit.homography);
  std::copy(c.begin(), c.end(), state_.corners.begin());
  state_.pose = pose;
  state_.inliers = fit.inliers;
  state_.error = fit.error;
  state_.coverage = fit.coverage;
  state_.detected = detected;
  everFound_ = true;
  lostFrames_ = 0;
  classify();
  return true;
}

void LogoTracker::classify() {
  const bool allInside = std::all_of(state_.corners.begin(), state_.corners.end(), [&](auto c) {
    return inside(c, frame_.size(), options_.cornerMargin);
  });
  state_.status = TrackingStatus::ExtendedTracked;
  if (!allInside)
    state_.detail = StatusDetail::NotObserved;
  else if (state_.inliers < options_.minTrackedInliers || state_.coverage < options_.minCoverage)
    state_.detail = StatusDetail::InsufficientFeatures;
  else if (state_.error > options_.maxTrackedError)
    state_.detail = StatusDetail::ExcessiveMotion;
  else {
    state_.status = TrackingStatus::Tracked;
    state_.detail = StatusDetail::Normal;
  }
}

// Nothing found on this frame: the last pose for a few frames, then no pose.
void LogoTracker::coast() {
  framePoints_.clear();
  referencePoints_.clear();
  ++lostFrames_;
  state_.points = 0;
  state_.inliers = 0;
  state_.error = 0;
  state_.coverage = 0;
  state_.detected = false;
  if (everFound_ && state_.pose && lostFrames_ <= options_.coastFrames) {
    state_.status = TrackingStatus::ExtendedTracked;
    state_.detail = StatusDetail::Relocalizing;
    return;
  }
  state_.status = TrackingStatus::NoPose;
  state_.detail = StatusDetail::NotObserved;
  state_.pose.reset();
}

std::vector<cv::Point2f> LogoTracker::corners(const cv::Matx33d& homography) const {
  const double w = reference_.cols, h = reference_.rows;
  std::vector<cv::Point2f> out;
  for (const cv::Point2d p :
       {cv::Point2d(0, 0), cv::Point2d(w, 0), cv::Point2d(w, h), cv::Point2d(0, h)}) {
    const cv::Point2d q = mapPoint(homography, p);
    out.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
  }
  return out;
}

bool LogoTracker::plausible(const cv::Matx33d& homography) const {
  // Every corner on the same side of the horizon as the others (w of one sign, not near 0).
  const double w = reference_.cols, h = reference_.rows;
  int positive = 0;
  for (const cv::Vec3d& p :
       {cv::Vec3d(0, 0, 1), cv::Vec3d(w, 0, 1), cv::Vec3d(w, h, 1), cv::Vec3d(0, h, 1)}) {
    const double z = (homography * p)[2];
    if (!(std::abs(z) > 1e-9)) return false;
    positive += z > 0;
  }
  if (positive != 0 && positive != 4) return false;
  const std::vector<cv::Point2f> c = corners(homography);
  for (const auto& p : c)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 1e5 || std::abs(p.y) > 1e5)
      return false;
  if (!cv::isContourConvex(c)) return false;
  const double area = std::abs(cv::contourArea(c));
  return area >= options_.minAreaFraction * frame_.size().area();
}

}  // namespace ar
