#include "bench/support/ratios.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace fairbench {

namespace {

// Prints as the console reporter does and keeps each run's time per iteration (every
// repetition of a benchmark that repeats).
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
};

// The median of a benchmark's repetitions (its one time when it ran once).
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& r : ratios) {
    auto m = reporter.times.find(r.measured);
    auto b = reporter.times.find(r.baseline);
    if (m == reporter.times.end() || b == reporter.times.end()) continue;
    const double baseline = median(b->second);
    if (baseline <= 0) continue;
    const std::size_t runs = std::min(m->second.size(), b->second.size());
    std::printf("ratio %s / %s = %.2f (goal %s)%s\n", r.measured.c_str(), r.baseline.c_str(),
                median(m->second) / baseline, r.goal.c_str(),
                runs > 1 ? (" [medians of " + std::to_string(runs) + " runs]").c_str() : "");
  }
  return 0;
}

}  // namespace fairbench
