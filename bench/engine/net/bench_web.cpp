// Web request cost against the loopback fixture, each case next to a bare libcurl baseline:
//   sequential at 60 Hz: 60 GETs of 1 KiB one after another, each started in a frame and awaited
//               over real frames paced at 60 Hz (the pacer sleeps between frames, waking on the
//               transfers' sockets), as the app sees them; vs a blocking app at 60 Hz: one reused
//               easy handle, curl_easy_perform inside a frame, paced by the same pacer. The two
//               take turns, a request each, so both meet the same machine (on a shared one, runs
//               of each side a second long apart differed by half). Both sleep about 16 ms before
//               each request, so both start their request with caches the rest of the machine has
//               cooled, which costs several times a warm request; this is the like-for-like
//               comparison. Reported per request: frames and wall time from start to done (its
//               distribution), and the CPU time of the calling thread from the wait for its first
//               frame to done (the fixture's server threads not counted). Goals: done in the
//               first frame after the reply arrives; CPU time at most 1.2x the baseline's.
//   sequential back to back: 1,000 GETs with nothing in between: WebClient waiting on its
//               sockets and polling vs the blocking easy handle. Warm caches on both sides; shows
//               what the client's own code adds to a request.
//   timed wait then a GET at 60 Hz: a routine waits 0.1 s (six frames) and then makes a GET, as
//               the scan screen's exchange does after a recognition, 20 times on frames paced at
//               60 Hz, once on a real-time clock read at each frame's start and once on the pacer's
//               clock (frames stamped with their start on the beat). Reported: frames from the
//               routine's start to done. Goal: six frames for the wait and the one after the
//               reply; a seventh for the wait is the wake-up jitter's.
//   parallel:   100 GETs of 1 KiB in flight at once. WebClient polled and waiting on its sockets
//               (waitForActivity, as the frame pacer waits) vs a bare multi loop that waits in
//               curl_multi_poll. Goal: WebClient at least 0.8x the baseline's throughput.
// Both clients keep their connection: the baselines reuse one easy handle (and so its connection),
// WebClient reuses its kept easy handles and the loop's connections. The ratios are printed after
// the table.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/frame_pacer.h"
#include "engine/net/web_client.h"
#include "tests/support/http_fixture.h"

namespace {

constexpr int kSequential = 1000;
constexpr int kPacedSequential = 60;  // a second of frames at 60 Hz
constexpr int kParallel = 100;

testsupport::HttpFixture* server = nullptr;

std::string url() {
  return server->url("/kib");
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// CPU time of the calling thread, in seconds.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Frames from start to done of the timed-wait cases (frames -> runs), printed after the table.
std::map<int, int> timedWaitFrames[2];  // real-time clock, pacer's clock

class Host : public engine::Component {};

engine::Routine waitThenGet(engine::WebClient* client, std::string address, bool* done) {
  co_await engine::waitSeconds(0.1);
  auto request = client->get(address, engine::ErrorForm::FileFetch);
  co_await engine::waitFor(request);
  *done = request->text().size() == 1024;
}

template <bool kPacersClock>
void timedWaitThenGet(benchmark::State& state) {
  engine::WebClient client;
  engine::FramePacer pacer(60, [&](auto limit) { return client.waitForActivity(limit); });
  std::unique_ptr<engine::Clock> clock;
  if (kPacersClock)
    clock = std::make_unique<engine::PacedClock>(pacer);
  else
    clock = std::make_unique<engine::RealClock>();
  engine::Engine engine(std::move(clock));
  engine.addPoller([&] { client.poll(); });
  Host* host = nullptr;
  engine.registerScene(
      0, "Bench", [&](engine::Scene& s) { host = &s.createObject("host").addComponent<Host>(); });
  engine.loadSceneNow(0);
  auto& frames = timedWaitFrames[kPacersClock ? 1 : 0];
  frames.clear();
  for (auto _ : state)
    for (int run = 0; run < 20; ++run) {
      bool done = false;
      pacer.waitForNextFrame();
      engine.frame();
      // Started after the frame, as an event of that frame starts it.
      host->startRoutine(waitThenGet(&client, url(), &done));
      int count = 0;
      while (!done && count < 60) {
        pacer.waitForNextFrame();
        engine.frame();
        ++count;
      }
      if (!done) state.SkipWithError("the GET did not end");
      ++frames[count];
    }
}

// Per-request figures of the paced case, printed after the table.
struct PacedFigures {
  std::map<int, int> framesPerRequest;  // frames from start to done -> requests
  std::vector<double> msPerRequest;
  double cpuSecondsPerRequest = 0;
  double idleFrameCpuSeconds = 0;
  double framesPerRequestMean = 0;  // with the frame that starts it
};
PacedFigures paced;
double curlCpuSecondsPerRequest = 0;
double curlWallSecondsPerRequest = 0;
double curlPacedCpuSecondsPerRequest = 0;  // with its frame
double clientCpuSecondsPerRequest = 0;     // back to back

void sequentialPacedFrames(benchmark::State& state) {
  engine::Engine engine(std::make_unique<engine::RealClock>());
  engine::WebClient client;
  engine.addPoller([&] { client.poll(); });
  engine.registerScene(0, "Bench", [](engine::Scene&) {});
  engine.loadSceneNow(0);
  engine::FramePacer pacer(60, [&](auto limit) { return client.waitForActivity(limit); });
  CURL* easy = curl_easy_init();
  const std::string address = url();
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  paced = {};
  double cpu = 0, blockingCpu = 0;
  long requests = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPacedSequential; ++i) {
      // WebClient's turn: started after a frame's poll phase, as a component's update or routine
      // starts it.
      double cpuStart = threadCpuSeconds();
      pacer.waitForNextFrame();
      engine.frame();
      auto request = client.get(address, engine::ErrorForm::FileFetch);
      const auto start = std::chrono::steady_clock::now();
      int frames = 0;
      while (!request->isDone()) {
        pacer.waitForNextFrame();
        engine.frame();
        ++frames;
      }
      cpu += threadCpuSeconds() - cpuStart;
      paced.msPerRequest.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      ++paced.framesPerRequest[frames];
      if (request->text().size() != 1024) state.SkipWithError("bad reply");
      // The blocking app's turn: one frame that makes the request and waits for it.
      cpuStart = threadCpuSeconds();
      pacer.waitForNextFrame();
      engine.frame();
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
      blockingCpu += threadCpuSeconds() - cpuStart;
    }
    requests += kPacedSequential;
  }
  curl_easy_cleanup(easy);
  // The frames that start and end each request are counted too. What the same frames cost with no
  // request (a 60 Hz app idling), measured here, tells what the requests add.
  long frames = 0;
  for (const auto& [count, n] : paced.framesPerRequest) frames += static_cast<long>(count + 1) * n;
  const double idleStart = threadCpuSeconds();
  for (long i = 0; i < frames; ++i) {
    pacer.waitForNextFrame();
    engine.frame();
  }
  paced.idleFrameCpuSeconds = (threadCpuSeconds() - idleStart) / static_cast<double>(frames);
  paced.framesPerRequestMean = static_cast<double>(frames) / static_cast<double>(requests);
  paced.cpuSecondsPerRequest = cpu / static_cast<double>(requests);
  curlPacedCpuSecondsPerRequest = blockingCpu / static_cast<double>(requests);
  state.counters["cpu_us_per_request"] = paced.cpuSecondsPerRequest * 1e6;
  state.counters["blocking_cpu_us"] = curlPacedCpuSecondsPerRequest * 1e6;
  state.SetItemsProcessed(requests);
}

void sequentialCurlEasy(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  const std::string address = url();
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  double cpu = 0;
  for (auto _ : state) {
    const double cpuStart = threadCpuSeconds();
    for (int i = 0; i < kSequential; ++i)
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
    cpu += threadCpuSeconds() - cpuStart;
  }
  curl_easy_cleanup(easy);
  curlCpuSecondsPerRequest = cpu / static_cast<double>(state.iterations() * kSequential);
  state.counters["cpu_us_per_request"] = curlCpuSecondsPerRequest * 1e6;
  state.SetItemsProcessed(state.iterations() * kSequential);
}

// WebClient with no frames in between: wait on the sockets, poll, next request.
void sequentialWebClientBackToBack(benchmark::State& state) {
  engine::WebClient client;
  const std::string address = url();
  double cpu = 0;
  for (auto _ : state) {
    const double cpuStart = threadCpuSeconds();
    for (int i = 0; i < kSequential; ++i) {
      auto request = client.get(address, engine::ErrorForm::FileFetch);
      while (!request->isDone()) {
        client.waitForActivity(std::chrono::milliseconds(16));
        client.poll();
      }
      if (request->text().size() != 1024) state.SkipWithError("bad reply");
    }
    cpu += threadCpuSeconds() - cpuStart;
  }
  clientCpuSecondsPerRequest = cpu / static_cast<double>(state.iterations() * kSequential);
  state.counters["cpu_us_per_request"] = clientCpuSecondsPerRequest * 1e6;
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
    // As the frame loop waits between frames: on the transfers' sockets, not spinning in poll().
    for (client.poll(); client.inFlight() > 0; client.poll())
      client.waitForActivity(std::chrono::milliseconds(100));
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

BENCHMARK(sequentialPacedFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(timedWaitThenGet<false>)
    ->Name("timedWaitThenGetRealTimeClock")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(timedWaitThenGet<true>)
    ->Name("timedWaitThenGetPacersClock")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(sequentialWebClientBackToBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sequentialCurlEasy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(parallelWebClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(parallelCurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the table as usual and keeps each case's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
        if (run.run_name.function_name == "sequentialCurlEasy")
          curlWallSecondsPerRequest =
              run.real_accumulated_time / static_cast<double>(run.iterations * kSequential);
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    const auto ratio = [this](const char* a, const char* b) {
      const auto x = seconds_.find(a), y = seconds_.find(b);
      return x == seconds_.end() || y == seconds_.end() ? -1.0 : x->second / y->second;
    };
    const double parallel = ratio("parallelCurlMulti", "parallelWebClient");
    printPaced();
    printTimedWaits();
    if (parallel > 0)
      std::printf("parallel: WebClient throughput / bare multi = %.2fx (goal >= 0.8x)\n", parallel);
  }

 private:
  static void printPaced() {
    if (paced.msPerRequest.empty()) return;
    std::string frames;
    for (const auto& [count, requests] : paced.framesPerRequest)
      frames += (frames.empty() ? "" : ", ") + std::to_string(requests) + " in " +
                std::to_string(count) + (count == 1 ? " frame" : " frames");
    auto ms = paced.msPerRequest;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
    const double curlMs = sequentialCurlMs();
    std::printf(
        "sequential at 60 Hz: requests done after %s (goal: the first frame after the reply, "
        "which takes %.3f ms alone)\n",
        frames.c_str(), curlMs);
    std::printf(
        "sequential at 60 Hz: start to done min %.1f / median %.1f / p90 %.1f / max %.1f ms"
        " (one frame = 16.7 ms)\n",
        ms.front(), at(0.5), at(0.9), ms.back());
    if (curlPacedCpuSecondsPerRequest > 0) {
      const double idle = paced.idleFrameCpuSeconds;
      const double added = paced.cpuSecondsPerRequest - paced.framesPerRequestMean * idle;
      const double curlAdded = curlPacedCpuSecondsPerRequest - idle;
      std::printf(
          "sequential at 60 Hz: CPU time per request with its frames %.1f us / blocking easy "
          "at 60 Hz, taking turns %.1f us = %.2fx (goal <= 1.2x)\n",
          paced.cpuSecondsPerRequest * 1e6, curlPacedCpuSecondsPerRequest * 1e6,
          paced.cpuSecondsPerRequest / curlPacedCpuSecondsPerRequest);
      std::printf(
          "sequential at 60 Hz: less the idle frames (%.1f us each; %.1f per request vs 1): the "
          "request %.1f us / blocking %.1f us = %.2fx\n",
          idle * 1e6, paced.framesPerRequestMean, added * 1e6, curlAdded * 1e6, added / curlAdded);
    }
    if (curlCpuSecondsPerRequest > 0 && clientCpuSecondsPerRequest > 0)
      std::printf(
          "sequential back to back: CPU time per request %.1f us / blocking easy %.1f us = "
          "%.2fx\n",
          clientCpuSecondsPerRequest * 1e6, curlCpuSecondsPerRequest * 1e6,
          clientCpuSecondsPerRequest / curlCpuSecondsPerRequest);
    if (curlCpuSecondsPerRequest > 0)
      std::printf("sequential at 60 Hz vs blocking easy back to back (warm, no frames): %.2fx\n",
                  paced.cpuSecondsPerRequest / curlCpuSecondsPerRequest);
  }
  static void printTimedWaits() {
    const char* clocks[] = {"real-time clock", "pacer's clock"};
    for (int c = 0; c < 2; ++c) {
      if (timedWaitFrames[c].empty()) continue;
      std::string runs;
      for (const auto& [count, n] : timedWaitFrames[c])
        runs += (runs.empty() ? "" : ", ") + std::to_string(n) + " in " + std::to_string(count);
      std::printf(
          "timed wait then GET at 60 Hz, %s: runs done after frames: %s (goal: 7, six for the "
          "0.1 s and one after the reply)\n",
          clocks[c], runs.c_str());
    }
  }
  static double sequentialCurlMs() { return curlWallSecondsPerRequest * 1e3; }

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
