// Logo recognition: the LSH index against the same search with brute-force matching of every
// query descriptor against every logo descriptor (same ORB features, same voting, same RANSAC
// verification), with 100 and 1,000 registered logos (10,000 with FAIR_BENCH_LOGOS=100,1000,10000).
// Each query is a 640x480 grey JPEG as the app sends it, timed from the bytes to the answer
// (decoding and feature extraction included); a fifth of the queries show no logo. OpenCV runs
// on 2 threads. Goal: brute force / index ≥ 20 at 1,000 logos, with equal or better recall and
// precision ≥ 99 %.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core/utility.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "server/recognition/logo_index.h"
#include "server/recognition/logo_recognizer.h"
#include "server/recognition/picture_bytes.h"
#include "tests/server/recognition/logo_frames.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Query {
  std::string jpeg;
  int logo;  // -1: no registered logo in view
};

std::vector<Query> queries(int logos, int count) {
  const logoframes::View views[] = {
      {.tilt = 0.25},
      {.rotation = 30, .scale = 0.8},
      {.scale = 0.6, .blur = 1},
      {.noise = 10, .light = 0.7},
      {.light = 1.2, .lightShift = 30, .occlusion = 0.3},
      {.rotation = -15, .tilt = 0.15, .blur = 1, .noise = 5},
  };
  std::vector<Query> q;
  for (int i = 0; i < count; ++i) {
    if (i % 5 == 4) {
      // No logo: either clutter or a logo that was never registered.
      q.push_back({logoframes::greyJpeg(i % 10 == 4 ? logoframes::emptyFrame(i)
                                                    : logoframes::frame(100000 + i, {.scene = i})),
                   -1});
      continue;
    }
    const int logo = static_cast<int>((static_cast<long>(i) * 7919) % logos);
    logoframes::View v = views[i % std::size(views)];
    v.scene = i;
    q.push_back({logoframes::greyJpeg(logoframes::frame(logo, v)), logo});
  }
  return q;
}

struct Outcome {
  int right = 0, wrong = 0, missed = 0, rejected = 0;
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
    o.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!match)
      (q.logo < 0 ? o.rejected : o.missed)++;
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
  const int withLogo = o.right + o.missed + (o.wrong);
  const double recall = 100.0 * o.right / std::max(1, o.right + o.missed + o.wrong);
  const double precision = 100.0 * o.right / std::max(1, o.right + o.wrong);
  std::printf(
      "%6d  %-12s %4d queries  recall %5.1f %%  precision %5.1f %%  wrong %d  "
      "p50 %7.2f ms  p99 %7.2f ms\n",
      logos, method, static_cast<int>(o.ms.size()), recall, precision, o.wrong,
      percentile(o.ms, 0.5), percentile(o.ms, 0.99));
  (void)withLogo;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  cv::setNumThreads(2);
  std::vector<int> sizes = {100, 1000};
  if (const char* env = std::getenv("FAIR_BENCH_LOGOS")) {
    sizes.clear();
    std::stringstream in(env);
    for (std::string part; std::getline(in, part, ',');) sizes.push_back(std::stoi(part));
  }
  std::vector<recognition::PictureFeatures> all;
  double lastIndexP50 = 0;
  for (int n : sizes) {
    const auto registering = Clock::now();
    while (static_cast<int>(all.size()) < n)
      all.push_back(recognition::registerLogo("", "", std::nullopt,
                                              logoframes::logoPng(static_cast<int>(all.size())))
                        .features);
    const auto building = Clock::now();
    recognition::LogoIndex index(
        std::vector<recognition::PictureFeatures>(all.begin(), all.begin() + n));
    const double buildMs =
        std::chrono::duration<double, std::milli>(Clock::now() - building).count();
    std::printf("%6d logos: registered in %.1f s, index built in %.0f ms\n", n,
                std::chrono::duration<double>(building - registering).count(), buildMs);
    const auto qs = queries(n, n >= 10000 ? 30 : 60);
    const Outcome extraction =
        run(qs, [](const auto&) { return std::optional<recognition::LogoIndex::Match>(); });
    std::printf("%6d  features only: p50 %7.2f ms  p99 %7.2f ms\n", n,
                percentile(extraction.ms, 0.5), percentile(extraction.ms, 0.99));
    const Outcome lsh = run(qs, [&](const auto& f) { return index.search(f); });
    print(n, "LSH index", lsh);
    if (n <= 1000) {
      const Outcome brute = run(qs, [&](const auto& f) { return index.searchExhaustive(f); });
      print(n, "brute force", brute);
      std::printf("ratio brute force / LSH index p50 at %d logos = %.1f (goal >= 20 at 1000)\n", n,
                  percentile(brute.ms, 0.5) / percentile(lsh.ms, 0.5));
    }
    if (lastIndexP50 > 0)
      std::printf("growth of the index p50 to %d logos: %.2fx\n", n,
                  percentile(lsh.ms, 0.5) / lastIndexP50);
    lastIndexP50 = percentile(lsh.ms, 0.5);
  }
  return 0;
}
