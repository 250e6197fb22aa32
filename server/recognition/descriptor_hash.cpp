#include "server/recognition/descriptor_hash.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <opencv2/core.hpp>
#include <random>

namespace recognition {

namespace {

// A bucket holds about 2^kSpareBits descriptors on average.
constexpr int kSpareBits = 2;
constexpr int kMinKeyBits = 12;
constexpr int kMaxKeyBits = 22;  // 16 MiB of offsets a table
// A bucket this many times fuller than the average is passed over (but never one of at most
// kSmallBucket entries).
constexpr std::uint32_t kCrowdedFactor = 32;
constexpr std::uint32_t kSmallBucket = 64;
constexpr std::uint64_t kSeed = 0x6c6f676f73ULL;

int bitsFor(std::size_t rows) {
  int bits = 0;
  while ((std::size_t{1} << bits) < rows) ++bits;
  return std::clamp(bits - kSpareBits, kMinKeyBits, kMaxKeyBits);
}

bool bitOf(const std::uint8_t* descriptor, int bit) {
  return (descriptor[bit >> 3] >> (bit & 7)) & 1;
}

inline __attribute__((always_inline)) int hamming(const std::uint8_t* a, const std::uint8_t* b) {
  int d = 0;
  for (int i = 0; i < DescriptorHash::kDescriptorBytes; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    d += __builtin_popcountll(x ^ y);
  }
  return d;
}

// Keeps `row`, at distance `d`, when it is one of the two nearest met so far.
inline __attribute__((always_inline)) void keepIfNearer(DescriptorHash::Nearest& n, int row,
                                                        int d) {
  if (d < n.firstDistance) {
    n.second = n.first;
    n.secondDistance = n.firstDistance;
    n.first = row;
    n.firstDistance = d;
  } else if (d < n.secondDistance) {
    n.second = row;
    n.secondDistance = d;
  }
}

}  // namespace

DescriptorHash::DescriptorHash(const cv::Mat& descriptors) : descriptors_(descriptors) {
  CV_Assert(descriptors_.empty() ||
            (descriptors_.type() == CV_8U && descriptors_.cols == kDescriptorBytes &&
             descriptors_.isContinuous()));
  keyBits_ = bitsFor(size());
  const std::uint32_t average = static_cast<std::uint32_t>(size() >> keyBits_) + 1;
  crowded_ = std::max(kSmallBucket, kCrowdedFactor * average);
  for (int t = 0; t < kTables; ++t) build(tables_[static_cast<std::size_t>(t)], kSeed + t);
}

std::uint32_t DescriptorHash::key(const Table& table, const std::uint8_t* descriptor) const {
  std::uint32_t k = 0;
  for (std::size_t i = 0; i < table.bits.size(); ++i)
    k |= static_cast<std::uint32_t>(bitOf(descriptor, table.bits[i])) << i;
  return k;
}

void DescriptorHash::build(Table& table, std::uint64_t seed) {
  // keyBits_ distinct bits of the 256, drawn with a fixed seed.
  std::vector<std::uint16_t> all(kDescriptorBytes * 8);
  std::iota(all.begin(), all.end(), std::uint16_t{0});
  std::mt19937_64 draw(seed);
  for (int i = 0; i < keyBits_; ++i) {
    std::uniform_int_distribution<std::size_t> pick(static_cast<std::size_t>(i), all.size() - 1);
    std::swap(all[static_cast<std::size_t>(i)], all[pick(draw)]);
  }
  table.bits.assign(all.begin(), all.begin() + keyBits_);

  // A counting sort of the rows by key.
  const std::size_t rows = size();
  std::vector<std::uint32_t> keys(rows);
  table.start.assign((std::size_t{1} << keyBits_) + 1, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    keys[r] = key(table, descriptors_.ptr<std::uint8_t>(static_cast<int>(r)));
    ++table.start[keys[r] + 1];
  }
  std::partial_sum(table.start.begin(), table.start.end(), table.start.begin());
  table.rows.resize(rows);
  std::vector<std::uint32_t> next(table.start.begin(), table.start.end() - 1);
  for (std::size_t r = 0; r < rows; ++r)
    table.rows[next[keys[r]]++] = static_cast<std::uint32_t>(r);
}

// Built twice on x86-64, with and without the processor's popcount (almost every x86-64 since
// 2008 has one), the one chosen when the program loads.
#if defined(__x86_64__) && defined(__GNUC__)
#define FAIR_WITH_POPCOUNT __attribute__((target_clones("popcnt", "default")))
#else
#define FAIR_WITH_POPCOUNT
#endif

FAIR_WITH_POPCOUNT
DescriptorHash::Nearest DescriptorHash::nearestAmong(const std::uint8_t* query,
                                                     const cv::Mat& descriptors) {
  Nearest n;
  for (int row = 0; row < descriptors.rows; ++row)
    keepIfNearer(n, row, hamming(query, descriptors.ptr<std::uint8_t>(row)));
  return n;
}

FAIR_WITH_POPCOUNT
DescriptorHash::Nearest DescriptorHash::nearest(const std::uint8_t* query) const {
  Nearest n;
  if (descriptors_.empty()) return n;
  // The buckets first, then the descriptors in them, each asked of the memory a step ahead: a
  // search is mostly waiting for memory, in tables far larger than the caches.
  std::uint32_t keys[kTables];
  for (int t = 0; t < kTables; ++t) {
    keys[t] = key(tables_[t], query);
    __builtin_prefetch(&tables_[t].start[keys[t]]);
  }
  std::uint32_t begin[kTables], end[kTables];
  for (int t = 0; t < kTables; ++t) {
    begin[t] = tables_[t].start[keys[t]];
    end[t] = tables_[t].start[keys[t] + 1];
    if (end[t] - begin[t] > crowded_) end[t] = begin[t];
    __builtin_prefetch(&tables_[t].rows[begin[t]]);
  }
  for (int t = 0; t < kTables; ++t) {
    const std::uint32_t* rows = tables_[t].rows.data();
    for (std::uint32_t e = begin[t]; e < end[t]; ++e)
      __builtin_prefetch(descriptors_.ptr<std::uint8_t>(static_cast<int>(rows[e])));
  }
  for (int t = 0; t < kTables; ++t) {
    const std::uint32_t* rows = tables_[t].rows.data();
    for (std::uint32_t e = begin[t]; e < end[t]; ++e) {
      const int row = static_cast<int>(rows[e]);
      if (row == n.first || row == n.second) continue;  // met in an earlier table
      keepIfNearer(n, row, hamming(query, descriptors_.ptr<std::uint8_t>(row)));
    }
  }
  return n;
}

}  // namespace recognition
