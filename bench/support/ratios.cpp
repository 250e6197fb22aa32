#include "bench/support/ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace fairbench {

namespace {

// Prints as the console reporter does and keeps each run's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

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
    if (m == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
    std::printf("ratio %s / %s = %.2f (goal %s)\n", r.measured.c_str(), r.baseline.c_str(),
                m->second / b->second, r.goal.c_str());
  }
  return 0;
}

}  // namespace fairbench
