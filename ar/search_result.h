#pragma once
// One recognition made by the cloud recognition service.
#include <optional>
#include <string>

namespace ar {

struct SearchResult {
  std::string targetName;
  std::string uniqueTargetId;
  // Absent and empty are different: a target may carry no metadata at all or an empty text.
  std::optional<std::string> metadata;
  // 0 … 5; the AR engine clamps whatever a backend reports into that range.
  int trackingRating = 0;
  // The engine's own handle of the result; only meant for log lines.
  std::string nativeHandle;
};

}  // namespace ar
