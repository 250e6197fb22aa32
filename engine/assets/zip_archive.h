#pragma once
// A zip archive in memory, read through libzip: entry names and sizes in archive order, and an
// entry's bytes. Holds its own copy of the archive bytes. Checks nothing about names or sizes
// itself (AssetBundle does); reading an entry verifies its size and CRC. Stored and deflated
// entries are read straight from the archive's bytes (no copy for stored ones).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct ZipEntry {
  std::string name;                  // raw bytes of the name as stored
  std::uint64_t size = 0;            // declared uncompressed size
  std::uint64_t compressedSize = 0;  // declared compressed size
  std::uint32_t crc = 0;
  std::uint16_t method = 0;       // 0 stored, 8 deflated, others through libzip
  std::uint64_t localHeader = 0;  // 0xFFFFFFFF: in a ZIP64 field (read through libzip)
};

// An entry's bytes: in place in the archive (stored entries) or in a buffer of their own.
struct ZipData {
  std::unique_ptr<std::uint8_t[]> owned;
  std::vector<std::uint8_t> ownedByLibzip;
  std::span<const std::uint8_t> bytes;
};

class ZipArchive {
 public:
  // The archive, or nullptr with libzip's reason (e.g. "Not a zip archive") in `error`.
  static std::unique_ptr<ZipArchive> open(std::vector<std::uint8_t> bytes, std::string& error);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The entry's bytes, at most `limit` of them; nothing (and the reason in `error`) when the
  // entry does not read back whole, is longer than declared or than `limit`, or fails its CRC.
  std::optional<std::vector<std::uint8_t>> read(std::size_t index, std::uint64_t limit,
                                                std::string& error) const;
  // The entry's bytes, checked against its declared size and CRC: a stored entry in place, a
  // deflated one inflated whole (libdeflate) into exactly its declared size, anything else
  // through read(). Nothing, with the reason, when the entry is larger than `limit` or damaged.
  std::optional<ZipData> data(std::size_t index, std::uint64_t limit, std::string& error) const;
  std::size_t byteSize() const { return bytes_.size(); }

 private:
  // The entry at `index` when it exists and declares at most `limit` bytes; else nullptr with the
  // reason in `error`.
  const ZipEntry* entryWithin(std::size_t index, std::uint64_t limit, std::string& error) const;
  ZipArchive() = default;
  std::vector<std::uint8_t> bytes_;
  void* zip_ = nullptr;  // zip_t*
  std::vector<ZipEntry> entries_;
};

}  // namespace engine
