#include "app/shared/download_percentage.h"

#include <cmath>
#include <cstdio>

namespace app {

std::string downloadPercentage(double progress, int factor) {
  const double product = progress * factor;
  if (!std::isfinite(product)) return "0%";
  // nearbyint rounds in the current mode; the process never leaves the default, round to nearest
  // with ties to even. Adding 0.0 turns a negative zero into zero so it does not print as "-0".
  const double whole = std::nearbyint(product) + 0.0;
  char buffer[400];  // room for the digits of the largest double
  std::snprintf(buffer, sizeof buffer, "%.0f%%", whole);
  return buffer;
}

}  // namespace app
