// Web request cost against the loopback fixture, each case next to a bare libcurl baseline:
//   sequential: 1,000 GETs of 1 KiB one after another. WebClient driven by back-to-back poll()
//               calls (frames with no work between them) vs one reused blocking easy handle.
//               Goal: WebClient at most 1.2x the baseline's wall time.
//   parallel:   100 GETs of 1 KiB in flight at once. WebClient vs a bare multi loop that waits in
//               curl_multi_poll. Goal: WebClient at least 0.8x the baseline's throughput.
// The ratios are printed after the table.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/web_client.h"
#include "tests/support/http_fixture.h"

namespace {

constexpr int kSequential = 1000;
constexpr int kParallel = 100;

testsupport::HttpFixture* server = nullptr;

std::string url() {
  return server->url("/kib");
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

void sequentialWebClient(benchmark::State& state) {
  engine::WebClient client;
  const std::string address = url();
  for (auto _ : state) {
    for (int i = 0; i < kSequential; ++i) {
      auto request = client.get(address, engine::ErrorForm::FileFetch);
      while (!request->isDone()) client.poll();
      if (request->text().size() != 1024) state.SkipWithError("bad reply");
    }
  }
  state.SetItemsProcessed(state.iterations() * kSequential);
}

void sequentialCurlEasy(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  const std::string address = url();
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  for (auto _ : state) {
    for (int i = 0; i < kSequential; ++i)
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
  }
  curl_easy_cleanup(easy);
  state.SetItemsProcessed(state.iterations() * kSequential);
}

void parallelWebClient(benchmark::State& state) {
  engine::WebClient client;
  const std::string address = url();
  std::vector<std::shared_ptr<engine::WebRequest>> requests;
  for (auto _ : state) {
    requests.clear();
    for (int i = 0; i < kParallel; ++i)
      requests.push_back(client.get(address, engine::ErrorForm::FileFetch));
    while (client.inFlight() > 0) client.poll();
    for (const auto& r : requests)
      if (r->text().size() != 1024) state.SkipWithError("bad reply");
  }
  state.SetItemsProcessed(state.iterations() * kParallel);
}

void parallelCurlMulti(benchmark::State& state) {
  CURLM* multi = curl_multi_init();
  const std::string address = url();
  std::vector<CURL*> handles;
  for (int i = 0; i < kParallel; ++i) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    handles.push_back(easy);
  }
  for (auto _ : state) {
    for (CURL* easy : handles) curl_multi_add_handle(multi, easy);
    int running = kParallel;
    while (running > 0) {
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &queued))
        if (m->msg == CURLMSG_DONE && m->data.result != CURLE_OK)
          state.SkipWithError("transfer failed");
      if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    for (CURL* easy : handles) curl_multi_remove_handle(multi, easy);
  }
  for (CURL* easy : handles) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  state.SetItemsProcessed(state.iterations() * kParallel);
}

BENCHMARK(sequentialWebClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sequentialCurlEasy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(parallelWebClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(parallelCurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the table as usual and keeps each case's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    const auto ratio = [this](const char* a, const char* b) {
      const auto x = seconds_.find(a), y = seconds_.find(b);
      return x == seconds_.end() || y == seconds_.end() ? -1.0 : x->second / y->second;
    };
    const double sequential = ratio("sequentialWebClient", "sequentialCurlEasy");
    const double parallel = ratio("parallelCurlMulti", "parallelWebClient");
    if (sequential > 0)
      std::printf("sequential: WebClient wall time / blocking easy = %.2fx (goal <= 1.2x)\n",
                  sequential);
    if (parallel > 0)
      std::printf("parallel: WebClient throughput / bare multi = %.2fx (goal >= 0.8x)\n", parallel);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // Enough workers for every connection the cases keep open at once (idle keep-alive ones too).
  testsupport::HttpFixture fixture({.threads = 4 * kParallel});
  fixture.route("/kib", testsupport::Reply{.body = std::string(1024, 'k'),
                                           .contentType = "application/octet-stream"});
  server = &fixture;

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  server = nullptr;
  return 0;
}
