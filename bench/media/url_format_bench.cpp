// The code decoder's URL-format test on 10,000 mixed decoded texts against std::regex searching
// the same expression, compiled once. Before timing, both must give the same answer on every
// text; the program stops with the first text where they differ.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// GCC 12 warns of a maybe-uninitialized std::function inside <regex>'s compiler; the warning is
// about the library's code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "bench/support/ratios.h"
#include "codes/url_format.h"

namespace {

// What a fair's visitors point the scanner at: addresses with and without a scheme and paths,
// product barcodes, words, Wi-Fi and contact codes, texts with UTF-8 letters, version-like
// numbers, and a few long texts (up to 10 KB).
std::vector<std::string> mixedTexts() {
  std::mt19937 rng(20261224);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
    return s;
  };
  auto word = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + pick(26));
    return s;
  };
  const char* unicode[] = {"café", "menú", "ñandú", "Ölmühle", "日本", "größe"};
  std::vector<std::string> texts;
  texts.reserve(10000);
  while (texts.size() < 10000) {
    switch (pick(10)) {
      case 0:
        texts.push_back("https://" + word(6) + ".test/stand/" + word(4) + "?id=" + digits(4));
        break;
      case 1:
        texts.push_back(word(8) + "." + word(3) + "/" + word(5));
        break;
      case 2:
        texts.push_back(digits(13));
        break;
      case 3:
        texts.push_back(digits(8));
        break;
      case 4:
        texts.push_back(word(5) + " " + word(7) + " " + word(4));
        break;
      case 5:
        texts.push_back("WIFI:S:" + word(6) + ";T:WPA;P:" + word(10) + ";;");
        break;
      case 6:
        texts.push_back(std::string(unicode[pick(6)]) + "." + (pick(2) ? "com" : "es"));
        break;
      case 7:
        texts.push_back("visita " + word(5) + "." + word(3) + " hoy");
        break;
      case 8:
        texts.push_back(digits(2) + "." + digits(2));
        break;
      default:
        if (pick(100) == 0)
          texts.push_back(std::string(static_cast<std::size_t>(1024 * (1 + pick(10))), 'x') +
                          (pick(2) ? ".y" : ""));
        else
          texts.push_back(word(3) + "-" + word(3) + (pick(2) ? "_" : ".") + word(2));
        break;
    }
  }
  return texts;
}

const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = mixedTexts();
  return all;
}

// The same texts without the long ones (over 200 bytes): what a scan usually reads.
const std::vector<std::string>& shortTexts() {
  static const std::vector<std::string> few = [] {
    std::vector<std::string> kept;
    for (const std::string& text : texts())
      if (text.size() <= 200) kept.push_back(text);
    return kept;
  }();
  return few;
}

const std::regex& expression() {
  static const std::regex compiled(std::string(codes::kUrlFormatEcmaScript));
  return compiled;
}

void requireTheSameAnswers() {
  std::size_t addresses = 0;
  for (const std::string& text : texts()) {
    const bool ours = codes::isUrlFormat(text);
    if (ours != std::regex_search(text, expression())) {
      std::fprintf(stderr, "the URL-format test and std::regex differ on \"%s\"\n",
                   text.substr(0, 80).c_str());
      std::exit(1);
    }
    addresses += ours;
  }
  std::printf(
      "%zu texts (%zu of them 200 bytes or less), %zu look like addresses; both tests "
      "agree on every one\n",
      texts().size(), shortTexts().size(), addresses);
}

void urlFormatTest(benchmark::State& state, const std::vector<std::string>& all) {
  for (auto _ : state) {
    std::size_t addresses = 0;
    for (const std::string& text : all) {
      benchmark::DoNotOptimize(text.data());
      addresses += codes::isUrlFormat(text);
    }
    benchmark::DoNotOptimize(addresses);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}

void stdRegexSearch(benchmark::State& state, const std::vector<std::string>& all) {
  const std::regex& re = expression();
  for (auto _ : state) {
    std::size_t addresses = 0;
    for (const std::string& text : all) {
      benchmark::DoNotOptimize(text.data());
      addresses += std::regex_search(text, re);
    }
    benchmark::DoNotOptimize(addresses);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}

void BM_UrlFormatTest(benchmark::State& state) {
  urlFormatTest(state, texts());
}
void BM_StdRegexSearchCompiledOnce(benchmark::State& state) {
  stdRegexSearch(state, texts());
}
void BM_UrlFormatTestShortTexts(benchmark::State& state) {
  urlFormatTest(state, shortTexts());
}
void BM_StdRegexSearchShortTexts(benchmark::State& state) {
  stdRegexSearch(state, shortTexts());
}
BENCHMARK(BM_UrlFormatTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdRegexSearchCompiledOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UrlFormatTestShortTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdRegexSearchShortTexts)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  requireTheSameAnswers();
  return fairbench::runWithRatios(
      argc, argv,
      {{"BM_UrlFormatTest", "BM_StdRegexSearchCompiledOnce", "<= 1"},
       {"BM_UrlFormatTestShortTexts", "BM_StdRegexSearchShortTexts", "<= 1"}});
}
