#pragma once
// Follows one recognised logo through camera frames at frame rate and reports, per frame, its
// tracking status, the homography from the logo's reference picture to the frame, the four
// corners and the pose (ar/tracking/plane_pose.h for the conventions).
//
// How. Features are followed from frame to frame with pyramidal Lucas–Kanade optical flow; a
// point survives only when flowing it back lands within `maxForwardBackwardError` of where it
// started. Each point keeps its position in the reference picture, so every frame estimates the
// homography reference → frame afresh with RANSAC (no chaining of frame-to-frame motions). That
// homography is then tied to the reference picture: the picture is warped by it over the logo's
// part of the frame, its own strong corners (up to `maxPoints`, one per 8 px cell) are moved onto
// the frame by a short optical flow, and RANSAC fits the final homography to them. So the
// followed features are replenished from the picture on every frame (those hidden or gone are
// replaced by others in view) and their errors do not add up (no drift). When too few points
// survive either step, the logo is found again with ORB features matched to the reference
// picture and a RANSAC homography (re-detection), tried on every frame until it succeeds.
//
// Statuses, decided on every frame from that frame's homography:
// - Tracked (detail Normal): at least `minTrackedInliers` RANSAC inliers, their RMS reprojection
//   error at most `maxTrackedError` pixels, and all four corners inside the frame (within
//   `cornerMargin` pixels of its border).
// - ExtendedTracked: a homography with at least `minInliers` inliers that misses one of those:
//   corners outside the frame (the logo partly out of view; detail NotObserved), fewer than
//   `minTrackedInliers` inliers (poorly seen or occluded; InsufficientFeatures) or a large error
//   (blur, fast motion; ExcessiveMotion). Inliers that cover less than `minCoverage` of the
//   reference picture (most of the logo hidden) count as too few; the homography is then the
//   previous one moved by a similarity fitted to them, since a full homography from a sliver
//   of the logo swings wildly away from it. Also the first `coastFrames` frames after the logo was
//   lost: the last homography and pose are reported while re-detection runs (Relocalizing).
// - NoPose (detail NotObserved): before the first find, and when the logo has been lost for more
//   than `coastFrames` frames ("gone for good"). Corners and homography are then those last seen,
//   `pose` is empty.
// A homography is only accepted when the logo's corners form a convex quadrilateral covering at
// least `minAreaFraction` of the frame, and when a pose can be taken from it (the printed face
// seen from in front of the camera).
//
// Cost on one core for 640×480 frames: about 3 ms a followed frame, about 8 ms a frame while
// the logo is being searched for (ORB on the whole frame); a caller that has nothing more to
// gain (no pose for a while) may stop calling track() and start() again on the next recognition.
//
// Single-threaded: one tracker is driven from one thread; frames are 8-bit grey or BGR (turned
// grey) cv::Mat of any size (the intrinsics follow the frame's size). cv::setNumThreads governs
// OpenCV's own threads.
#include <array>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <optional>
#include <vector>

#include "ar/tracking/plane_pose.h"
#include "ar/tracking_status.h"

namespace ar {

struct LogoTrackerOptions {
  // The vertical field of view of the camera that takes the frames (degrees).
  float fieldOfView = 60.0f;
  // The logo's printed width in metres (its height follows from the reference picture).
  double logoWidthMetres = 0.2;

  int maxPoints = 120;                   // features followed at most
  int minTrackedInliers = 25;            // fewer: extended tracked (InsufficientFeatures)
  int minInliers = 10;                   // fewer: the logo is lost on this frame
  double maxTrackedError = 1.0;          // px RMS; more: extended tracked (ExcessiveMotion)
  double ransacThreshold = 3.0;          // px, RANSAC inlier distance while following
  double cornerMargin = 0.0;             // px; corners further out: extended tracked
  double maxForwardBackwardError = 1.0;  // px, forward–backward flow check
  int coastFrames = 5;                   // frames reported extended tracked after a loss
  int minDetectionInliers = 20;          // ORB inliers needed to find the logo
  int detectionFeatures = 800;           // ORB features per frame when finding the logo
  double minAreaFraction = 0.002;        // of the frame's area, for an accepted homography
  double minCoverage = 0.2;              // of the picture by the inliers; less: see above
};

// What the tracker saw on one frame.
struct LogoTrackState {
  TrackingStatus status = TrackingStatus::NoPose;
  StatusDetail detail = StatusDetail::NotObserved;
  // Reference picture pixels → frame pixels.
  cv::Matx33d homography = cv::Matx33d::eye();
  // The reference picture's top-left, top-right, bottom-right and bottom-left corners in the frame.
  std::array<cv::Point2f, 4> corners{};
  // Empty when the status is no pose.
  std::optional<PlanePose> pose;
  int points = 0;         // features followed after this frame
  int inliers = 0;        // RANSAC inliers of this frame's homography (0 while coasting)
  double error = 0;       // their RMS reprojection error, pixels
  double coverage = 0;    // share of the reference picture their convex hull covers
  bool detected = false;  // this frame's homography came from (re-)detection
};

class LogoTracker {
 public:
  // `reference`: the logo's picture (8-bit grey or BGR). Throws std::invalid_argument when it is
  // empty, of another pixel type, smaller than 32 or larger than 4096 pixels on a side, or has
  // fewer than
  // `minDetectionInliers` ORB features (nothing a tracker could hold on to), and when the options
  // do not make sense (a width or threshold not above 0, a field of view outside (0, 180), point
  // counts that do not grow from minInliers >= 4 to minTrackedInliers to maxPoints).
  explicit LogoTracker(const cv::Mat& reference, LogoTrackerOptions options = {});

  // Starts following on `frame`: from `homography` (reference → this frame's pixels, for
  // instance the recogniser's) when the logo is there (the homography is checked by tying it to
  // the picture, and may be a few pixels off), else by finding the logo with features. No pose
  // when neither finds it; track() then keeps trying.
  const LogoTrackState& start(const cv::Mat& frame,
                              const std::optional<cv::Matx33d>& homography = std::nullopt);
  // The next frame. Before start(), the same as start(frame).
  const LogoTrackState& track(const cv::Mat& frame);
  // Forgets the logo's place (no pose, no points); the next track() searches for it.
  void reset();

  const LogoTrackState& state() const { return state_; }
  const LogoTrackerOptions& options() const { return options_; }
  cv::Size referenceSize() const { return reference_.size(); }

 private:
  bool follow();
  bool detect();
  bool accept(const cv::Matx33d& homography, int inliers, double error, double coverage,
              bool detected);
  const cv::Matx33d* previous() const;
  void coast();
  bool anchor(const cv::Matx33d& predicted, bool detected);
  void classify();
  std::vector<cv::Point2f> corners(const cv::Matx33d& homography) const;
  bool plausible(const cv::Matx33d& homography) const;
  void prepare(const cv::Mat& frame);
  PlaneSize plane() const;
  CameraIntrinsics camera() const;

  LogoTrackerOptions options_;
  cv::Mat reference_;
  cv::Ptr<cv::ORB> orb_;
  std::vector<cv::Point2f> referenceKeypoints_;
  cv::Mat referenceDescriptors_;
  std::vector<cv::Point2f> referenceFeatures_;  // strong corners, strongest first

  cv::Mat frame_;
  std::vector<cv::Mat> pyramid_, previousPyramid_;
  std::vector<cv::Point2f> framePoints_;      // followed features in the previous/current frame
  std::vector<cv::Point2f> referencePoints_;  // the same features in the reference picture
  LogoTrackState state_;
  bool started_ = false;
  bool everFound_ = false;
  int lostFrames_ = 0;
};

}  // namespace ar
