#pragma once
// Runs the registered benchmarks, then prints each measured case as a ratio beside its baseline
// from the same run: "ratio BM_FrameUpdates / BM_PlainVirtualLoop = 1.31 (goal <= 2)". A
// benchmark run with repetitions counts by the median of its repetitions.
#include <string>
#include <vector>

namespace fairbench {

struct Ratio {
  std::string measured;  // benchmark name (as registered, without arguments)
  std::string baseline;
  std::string goal;  // shown beside the ratio, e.g. "<= 2"
};

int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

}  // namespace fairbench
