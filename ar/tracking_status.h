#pragma once
// The tracking status of a trackable and the detail that comes with it.
#include <optional>
#include <string_view>

namespace ar {

enum class TrackingStatus { NoPose, Limited, Detected, Tracked, ExtendedTracked };

// Why a trackable has its status.
enum class StatusDetail {
  Normal,
  Unknown,
  Initializing,
  Relocalizing,
  ExcessiveMotion,
  InsufficientFeatures,
  NotObserved
};

// "NO_POSE", "LIMITED", "DETECTED", "TRACKED", "EXTENDED_TRACKED".
const char* statusName(TrackingStatus status);
// "NORMAL", "UNKNOWN", "INITIALIZING", "RELOCALIZING", "EXCESSIVE_MOTION",
// "INSUFFICIENT_FEATURES", "NOT_OBSERVED".
const char* statusDetailName(StatusDetail detail);

// Reads a status or detail name in either case ("tracked", "EXTENDED_TRACKED", "no_pose").
std::optional<TrackingStatus> parseTrackingStatus(std::string_view name);
std::optional<StatusDetail> parseStatusDetail(std::string_view name);

// The detail a status gets when none is given: NOT_OBSERVED for no pose, UNKNOWN for limited,
// NORMAL for detected, tracked and extended tracked.
StatusDetail defaultDetail(TrackingStatus status);

// Detected, tracked and extended tracked: the target is found. No pose and limited: it is not.
bool isFound(TrackingStatus status);

}  // namespace ar
