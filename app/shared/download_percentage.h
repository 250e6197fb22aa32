#pragma once
// Text of a download or scene-load progress for the waiting labels.
#include <string>

namespace app {

// Scene loads report progress up to 0.9; this factor makes that read as "100%".
inline constexpr int kSceneLoadPercentageFactor = 111;

// `progress` (0 to 1) times `factor`, rounded to the nearest whole number with halves going to the
// even neighbour, written without decimals and followed by "%": 0.125 -> "12%", 0.375 -> "38%".
// The rounding applies to the product as the machine computes it (0.285 * 100 is 28.499999...
// and gives "28%"); nothing corrects the binary representation of the progress. A progress that
// is not a finite number gives "0%".
std::string downloadPercentage(double progress, int factor = 100);

}  // namespace app
