#pragma once
// Near neighbours of 256-bit binary descriptors (ORB's) among millions, without comparing with
// every one: locality-sensitive hashing by bit sampling. Each of kTables tables keys every
// descriptor by a fixed choice of its bits; descriptors a few bits apart share a key in some
// table with good odds, descriptors far apart almost never. A query looks in one bucket per table
// and measures the Hamming distance to what it finds there.
//
// The tables are flat arrays sorted by key (a bucket is a run of row numbers, found through an
// offset per key), so building is a counting sort and a search touches a few cache lines per
// table. The key grows with the number of descriptors, so a bucket holds a handful of them
// whatever the number of logos. The bits of each table are chosen by a fixed seed: every server
// builds the same tables from the same logos.
//
// A bucket far larger than the average holds a pattern that many pictures share (a plain edge, a
// corner of lettering): it tells little about which picture a query shows and would cost most of
// a search, so a search passes over it.
//
// The tables do not change once built; searches from several threads at a time are safe.
#include <array>
#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <vector>

namespace recognition {

class DescriptorHash {
 public:
  static constexpr int kTables = 10;
  static constexpr int kDescriptorBytes = 32;

  // `descriptors`: rows x 32, CV_8U; the hash keeps a reference to its data (a cv::Mat header).
  explicit DescriptorHash(const cv::Mat& descriptors);

  std::size_t size() const { return static_cast<std::size_t>(descriptors_.rows); }
  int keyBits() const { return keyBits_; }

  // The two nearest descriptors a search finds (rows of the descriptors given at construction)
  // and their distances; -1 and kNone where it finds fewer.
  static constexpr int kNone = 257;
  struct Nearest {
    int first = -1, second = -1;
    int firstDistance = kNone, secondDistance = kNone;
  };
  Nearest nearest(const std::uint8_t* query) const;
  // The exact two nearest among all rows of `descriptors` (rows x 32, CV_8U, continuous), by
  // comparing with every one: a logo's own few hundred, when its matches are verified.
  static Nearest nearestAmong(const std::uint8_t* query, const cv::Mat& descriptors);

 private:
  struct Table {
    std::vector<std::uint16_t> bits;   // the sampled bit of each key bit
    std::vector<std::uint32_t> start;  // of each key: its first entry in `rows` (2^keyBits + 1)
    std::vector<std::uint32_t> rows;   // descriptor rows, grouped by key
  };
  std::uint32_t key(const Table& table, const std::uint8_t* descriptor) const;
  void build(Table& table, std::uint64_t seed);

  cv::Mat descriptors_;
  int keyBits_ = 0;
  std::uint32_t crowded_ = 0;  // a bucket with more entries is passed over
  std::array<Table, kTables> tables_;
};

}  // namespace recognition
