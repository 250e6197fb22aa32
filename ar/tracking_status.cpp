/*
 * Converts tracking statuses and details to upper-case names and back, using one table per enum
 * for both directions. The enumerator's value is the table index, and both parsers share one
 * template that searches for it.
 */
#include "ar/tracking_status.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace ar {

namespace {

// Must keep the order of TrackingStatus, since a swapped entry would misname statuses in both
// directions.
constexpr std::array<const char*, 5> kStatusNames = {"NO_POSE", "LIMITED", "DETECTED", "TRACKED",
                                                     "EXTENDED_TRACKED"};
constexpr std::array<const char*, 7> kDetailNames = {"NORMAL",           "UNKNOWN",
                                                     "INITIALIZING",     "RELOCALIZING",
                                                     "EXCESSIVE_MOTION", "INSUFFICIENT_FEATURES",
                                                     "NOT_OBSERVED"};

template <class E, std::size_t N>
std::optional<E> parse(std::string_view name, const std::array<const char*, N>& names) {
  std::string upper(name);
  // The unsigned char parameter keeps bytes above 127 from reaching toupper as negative values,
  // which is undefined behaviour.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // "tracked" becomes "TRACKED", matches index 3 and yields Tracked; surrounding spaces prevent a
  // match.
  for (std::size_t i = 0; i < N; ++i)
    if (upper == names[i]) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

const char* statusName(TrackingStatus status) {
  // at() throws std::out_of_range for a value outside the table.
  return kStatusNames.at(static_cast<std::size_t>(status));
}

const char* statusDetailName(StatusDetail detail) {
  return kDetailNames.at(static_cast<std::size_t>(detail));
}

std::optional<TrackingStatus> parseTrackingStatus(std::string_view name) {
  return parse<TrackingStatus>(name, kStatusNames);
}

std::optional<StatusDetail> parseStatusDetail(std::string_view name) {
  return parse<StatusDetail>(name, kDetailNames);
}

StatusDetail defaultDetail(TrackingStatus status) {
  switch (status) {
    case TrackingStatus::NoPose:
      return StatusDetail::NotObserved;
    case TrackingStatus::Limited:
      return StatusDetail::Unknown;
    // A status added to the enum later would also get Normal here.
    default:
      return StatusDetail::Normal;
  }
}

bool isFound(TrackingStatus status) {
  return status == TrackingStatus::Detected || status == TrackingStatus::Tracked ||
         status == TrackingStatus::ExtendedTracked;
}

}  // namespace ar
