// Logo recognition: the hashed index against the same search with brute-force matching of every
// query descriptor against every logo descriptor (same ORB features, same voting, same RANSAC
// verification; the exact two nearest of each by a popcount loop over all logo descriptors on
// OpenCV's 2 threads, which finds what OpenCV's BFMatcher finds at a seventh of its cost here),
// with 100, 1,000 and 10,000 registered logos (FAIR_BENCH_LOGOS=100,1000 for fewer).
//
// One set of 1,000 query frames serves every run: 800 show one of the first 100 logos (registered
// in every run) under a perspective, scale, rotation, blur, noise, light change and at times a
// hand over part of it; 200 show no registered logo (100 clutter, 100 logos of the same making
// that are never registered). The frames are made once and kept in the build folder
// (recognition-queries.bin beside this program). Each query is a 640x480 grey JPEG as the app
// sends it, timed from the bytes to the answer (decoding and feature extraction included). The
// program keeps itself to 2 of the cores it may use (taskset chooses which); OpenCV uses 2
// threads.
//
// Brute force runs at 1,000 logos on all 1,000 queries (about 4 minutes).
//
// Goals: brute force / index ≥ 20 at 1,000 logos, with equal or better recall and precision
// ≥ 99 %; p50 ≤ 30 ms at 10,000 logos.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/core/utility.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "server/logo_registry.h"
#include "server/recognition/logo_index.h"
#include "server/recognition/logo_recognizer.h"
#include "server/recognition/picture_bytes.h"
#include "tests/server/recognition/logo_frames.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kQueries = 1000;
constexpr int kShownLogos = 100;  // the queries show logos 0 … 99
constexpr std::uint32_t kCacheVersion = 1;

struct Query {
  std::string jpeg;
  int logo;  // -1: no registered logo in view
};

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A view drawn at random: every query changes several things at once, as a hand-held phone does.
logoframes::View randomView(std::mt19937& rng, int scene) {
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<>(a, b)(rng); };
  auto chance = [&](double p) { return uniform(0, 1) < p; };
  logoframes::View v;
  v.scene = scene;
  v.rotation = chance(0.1) ? uniform(-90, 90) : uniform(-35, 35);
  v.scale = uniform(0.55, 1.3);
  v.tilt = uniform(0, 0.3);
  v.blur = chance(0.5) ? uniform(0.3, 1.5) : 0;
  v.noise = uniform(0, 12);
  v.light = uniform(0.55, 1.3);
  v.lightShift = uniform(-20, 40);
  v.occlusion = chance(0.3) ? uniform(0.1, 0.35) : 0;
  return v;
}

std::vector<Query> makeQueries() {
  std::mt19937 rng(20260607);
  std::vector<Query> q;
  q.reserve(kQueries);
  for (int i = 0; i < kQueries; ++i) {
    if (i % 5 == 4) {
      // No logo: clutter, or a logo of the same making that is never registered.
      const cv::Mat frame = i % 10 == 4 ? logoframes::emptyFrame(i, 2 + i % 9)
                                        : logoframes::frame(100000 + i, randomView(rng, i));
      q.push_back({logoframes::greyJpeg(frame), -1});
      continue;
    }
    const int logo = static_cast<int>(rng() % kShownLogos);
    q.push_back({logoframes::greyJpeg(logoframes::frame(logo, randomView(rng, i))), logo});
  }
  return q;
}

// The query set from the cache file, or made and written there.
std::vector<Query> queries(const std::filesystem::path& cache) {
  std::ifstream in(cache, std::ios::binary);
  std::uint32_t version = 0, count = 0;
  if (in.read(reinterpret_cast<char*>(&version), 4) && version == kCacheVersion &&
      in.read(reinterpret_cast<char*>(&count), 4) && count == kQueries) {
    std::vector<Query> q(count);
    for (Query& query : q) {
      std::uint32_t size = 0;
      in.read(reinterpret_cast<char*>(&query.logo), 4).read(reinterpret_cast<char*>(&size), 4);
      query.jpeg.resize(size);
      in.read(query.jpeg.data(), size);
    }
    if (in) return q;
  }
  const auto start = Clock::now();
  std::vector<Query> q = makeQueries();
  std::printf("made %d query frames in %.1f s, kept in %s\n", kQueries, since(start) / 1000,
              cache.c_str());
  const std::filesystem::path part = cache.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    count = kQueries;
    out.write(reinterpret_cast<const char*>(&kCacheVersion), 4)
        .write(reinterpret_cast<const char*>(&count), 4);
    for (const Query& query : q) {
      const auto size = static_cast<std::uint32_t>(query.jpeg.size());
      out.write(reinterpret_cast<const char*>(&query.logo), 4)
          .write(reinterpret_cast<const char*>(&size), 4)
          .write(query.jpeg.data(), size);
    }
  }
  std::filesystem::rename(part, cache);
  return q;
}

struct Outcome {
  int right = 0, wrong = 0, missed = 0, rejected = 0, falseAlarms = 0;
  std::vector<double> ms;
};

template <class Search>
Outcome run(const std::vector<Query>& qs, Search search) {
  Outcome o;
  for (const Query& q : qs) {
    const auto start = Clock::now();
    const auto features = recognition::describePicture(recognition::decodeGreyPicture(q.jpeg),
                                                       recognition::kQueryFeatures);
    const auto match = search(features);
    o.ms.push_back(since(start));
    if (!match)
      (q.logo < 0 ? o.rejected : o.missed)++;
    else if (q.logo < 0)
      ++o.falseAlarms;
    else if (static_cast<int>(match->logo) == q.logo)
      ++o.right;
    else
      ++o.wrong;
  }
  std::sort(o.ms.begin(), o.ms.end());
  return o;
}

double percentile(const std::vector<double>& sorted, double p) {
  const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()));
  return sorted[i];
}

void print(int logos, const char* method, const Outcome& o) {
  const int shown = o.right + o.missed + o.wrong;
  const int answered = o.right + o.wrong + o.falseAlarms;
  std::printf(
      "%6d  %-12s %4d queries  recall %5.1f %% (%d of %d)  precision %5.1f %% (wrong logo %d, "
      "logo where none is %d)  p50 %7.2f ms  p99 %7.2f ms\n",
      logos, method, static_cast<int>(o.ms.size()), 100.0 * o.right / std::max(1, shown), o.right,
      shown, 100.0 * o.right / std::max(1, answered), o.wrong, o.falseAlarms, percentile(o.ms, 0.5),
      percentile(o.ms, 0.99));
}

// From the database to a ready recogniser, as a server's start or its reload after an import
// does it: the logos stored in a SQLite file beside this program, then loaded and indexed.
void timeTheLoad(const std::vector<recognition::PictureFeatures>& logos,
                 const std::filesystem::path& file) {
  for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + end);
  {
    auto store = fairserver::Store::open("sqlite:" + file.string(), 2);
    store->migrate();
    fairserver::Content fair;
    fair.exhibitors.push_back({"bench", "Bench", std::nullopt, {}, {}});
    std::vector<fairserver::StoredLogo> stored;
    for (std::size_t i = 0; i < logos.size(); ++i) {
      fairserver::Target t;
      t.uniqueId = "logo-" + std::to_string(i);
      t.name = "Logo " + std::to_string(i);
      t.targetId = static_cast<std::int64_t>(i) + 1;
      t.kind = 11;
      fair.exhibitors[0].targets.push_back(t);
      stored.push_back({t.uniqueId, 3, logos[i].toText(), ""});
    }
    store->replaceContent(fair);
    store->replaceLogos(stored);
    const auto start = Clock::now();
    std::vector<std::string> warnings;
    const auto recognizer = fairserver::loadRecognizer(*store, warnings);
    std::printf("%6zu logos: loaded from the database (SQLite) and indexed in %.1f s\n",
                recognizer->size(), since(start) / 1000);
  }
  for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + end);
}

// Keeps the process to the first two cores it is allowed; returns them.
std::string onTwoCores() {
  cpu_set_t allowed, two;
  CPU_ZERO(&two);
  std::string cores;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "any";
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      if (taken++ > 0) cores += ',';
      cores += std::to_string(cpu);
    }
  return sched_setaffinity(0, sizeof two, &two) == 0 ? cores : "any";
}

}  // namespace

int main(int, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("on cores %s, OpenCV on 2 threads\n", onTwoCores().c_str());
  cv::setNumThreads(2);
  std::vector<int> sizes = {100, 1000, 10000};
  if (const char* env = std::getenv("FAIR_BENCH_LOGOS")) {
    sizes.clear();
    std::stringstream in(env);
    for (std::string part; std::getline(in, part, ',');) sizes.push_back(std::stoi(part));
  }
  const auto qs = queries(std::filesystem::path(argv[0]).parent_path() / "recognition-queries.bin");
  std::vector<recognition::PictureFeatures> all;
  double lastP50 = 0;
  for (int n : sizes) {
    const auto registering = Clock::now();
    while (static_cast<int>(all.size()) < n)
      all.push_back(recognition::registerLogo("", "", std::nullopt,
                                              logoframes::logoPng(static_cast<int>(all.size())))
                        .features);
    const auto building = Clock::now();
    recognition::LogoIndex index(
        std::vector<recognition::PictureFeatures>(all.begin(), all.begin() + n));
    std::printf("%6d logos: registered in %.1f s, index built in %.0f ms\n", n,
                std::chrono::duration<double>(building - registering).count(), since(building));
    const Outcome extraction =
        run(qs, [](const auto&) { return std::optional<recognition::LogoIndex::Match>(); });
    std::printf("%6d  decoding and features only: p50 %7.2f ms  p99 %7.2f ms\n", n,
                percentile(extraction.ms, 0.5), percentile(extraction.ms, 0.99));
    const Outcome hashed = run(qs, [&](const auto& f) { return index.search(f); });
    print(n, "hashed index", hashed);
    if (n == 1000 || (n < 1000 && std::find(sizes.begin(), sizes.end(), 1000) == sizes.end())) {
      const Outcome brute = run(qs, [&](const auto& f) { return index.searchExhaustive(f); });
      print(n, "brute force", brute);
      std::printf("ratio brute force / hashed index p50 at %d logos = %.1f (goal >= 20 at 1000)\n",
                  n, percentile(brute.ms, 0.5) / percentile(hashed.ms, 0.5));
    }
    if (lastP50 > 0)
      std::printf("growth of the hashed index's p50 to %d logos: %.2fx\n", n,
                  percentile(hashed.ms, 0.5) / lastP50);
    lastP50 = percentile(hashed.ms, 0.5);
  }
  timeTheLoad(all, std::filesystem::path(argv[0]).parent_path() / "recognition-load.db");
  return 0;
}
