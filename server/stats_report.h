#pragma once
// The organiser's statistics as a readable table: scans per target, lookups per barcode and
// clicks per button, each with its first and last time.
#include <string>
#include <vector>

#include "server/store.h"

namespace fairserver {

class StatsReport {
 public:
  static std::string format(const std::vector<StatRow>& rows);
  // "YYYY-MM-DD HH:MM:SS" in local time.
  static std::string localTime(std::int64_t ms);
};

}  // namespace fairserver
