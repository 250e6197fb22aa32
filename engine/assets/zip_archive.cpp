/*
 * Opens a zip held in memory and hands out the bytes of its entries. open() has libzip check the
 * archive, walks the central directory a second time by hand, and joins both views by index into
 * entries_. data() reaches stored and deflated bytes directly through the recorded local header
 * offset and checks size and CRC itself; other entries go through read(), which uses libzip.
 * bytes_ must not change while zip_ is open, because libzip reads from that same buffer. A failure
 * gives an empty result and a reason in `error`.
 */
#include "engine/assets/zip_archive.h"

#include <libdeflate.h>
#include <zip.h>

namespace engine {

namespace {

// For calls such as zip_fclose that return a bare code. The text is copied into a string before
// the error object that may own it is released.
std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Reads a little-endian number of up to 8 bytes, highest byte first: the bytes 34 12 give 0x1234.
// It does no bounds check, so each caller first makes sure that the bytes lie within `b`.
std::uint64_t little(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

struct RawEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t localHeader = 0;  // 0xFFFFFFFF: in a ZIP64 extra field (not looked up here)
};

// The entries exactly as the central directory stores them (libzip hands names out as C
// strings, which would hide a NUL inside a name). Nothing when the directory cannot be walked.
std::optional<std::vector<RawEntry>> rawEntries(const std::vector<std::uint8_t>& b) {
  constexpr std::size_t kEocd = 22;
  if (b.size() < kEocd) return std::nullopt;
  // The end-of-central-directory record: within the last 64 KiB + 22 bytes (its comment).
  std::size_t eocd = b.size() - kEocd;
  // For 100000 bytes the search runs from 99978 down to 34443; for a short archive it runs down to
  // 0.
  const std::size_t stop = b.size() > kEocd + 65535 ? b.size() - kEocd - 65535 : 0;
  // Going backwards, the match nearest the end wins. Testing for `stop` before the decrement keeps
  // the unsigned position from wrapping below 0.
  while (little(b, eocd, 4) != 0x06054b50) {
    if (eocd == stop) return std::nullopt;
    --eocd;
  }
  std::uint64_t count = little(b, eocd + 10, 2);
  std::uint64_t offset = little(b, eocd + 16, 4);
  // A field filled with ones means that the real value is in the ZIP64 record. Its locator is 20
  // bytes long and lies directly before this record; without one, the values are taken as they
  // stand.
  if ((count == 0xFFFF || offset == 0xFFFFFFFF) && eocd >= 20 &&
      little(b, eocd - 20, 4) == 0x07064b50) {  // ZIP64: the locator points at the real record
    const std::uint64_t record = little(b, eocd - 20 + 8, 8);
    // The first test must come first: it keeps the subtraction from wrapping. The 56 bytes cover
    // the reads at 32 and 48 below.
    if (record > b.size() || b.size() - record < 56 || little(b, record, 4) != 0x06064b50)
      return std::nullopt;
    count = little(b, record + 32, 8);
    offset = little(b, record + 48, 8);
  }
  // No space is reserved from `count`, which is only a claim of the file: a count that is too high
  // ends at the first entry that fails the checks below.
  std::vector<RawEntry> names;
  std::size_t at = offset;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (at > b.size() || b.size() - at < 46 || little(b, at, 4) != 0x02014b50) return std::nullopt;
    const std::size_t nameLength = little(b, at + 28, 2);
    // Name, extra field and comment follow the 46 fixed bytes. With lengths 5, 9 and 0, `rest` is
    // 14 and the next entry starts 60 bytes further on.
    const std::size_t rest = nameLength + little(b, at + 30, 2) + little(b, at + 32, 2);
    if (b.size() - at - 46 < rest) return std::nullopt;
    RawEntry e;
    e.name.assign(reinterpret_cast<const char*>(b.data() + at + 46), nameLength);
    e.method = static_cast<std::uint16_t>(little(b, at + 10, 2));
    e.crc = static_cast<std::uint32_t>(little(b, at + 16, 4));
    e.localHeader = little(b, at + 42, 4);
    names.push_back(std::move(e));
    at += 46 + rest;
  }
  return names;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::open(std::vector<std::uint8_t> bytes, std::string& error) {
  std::unique_ptr<ZipArchive> archive(new ZipArchive());
  archive->bytes_ = std::move(bytes);
  if (archive->bytes_.empty()) {
    error = "Not a zip archive";  // libzip reads an empty buffer as an empty archive
    return nullptr;
  }
  zip_error_t zipError;
  zip_error_init(&zipError);
  // The 0 tells libzip not to free the buffer: it stays the property of bytes_, which was filled
  // before this pointer was taken.
  zip_source_t* source =
      zip_source_buffer_create(archive->bytes_.data(), archive->bytes_.size(), 0, &zipError);
  if (!source) {
    error = zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    return nullptr;
  }
  // ZIP_CHECKCONS: the central directory must agree with the local headers (catches truncation
  // and tampering before any entry is read).
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
  if (!zip) {
    error = zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    // A failed open leaves the source with the caller. After a successful one the archive handle
    // owns it, so it is freed only here.
    zip_source_free(source);
    return nullptr;
  }
  zip_error_fini(&zipError);
  // From here on the destructor discards the handle, so the early returns below need no cleanup of
  // their own.
  archive->zip_ = zip;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  const auto raw = rawEntries(archive->bytes_);
  // The loop below pairs the two lists by index, which needs equal lengths.
  if (!raw || raw->size() != static_cast<std::size_t>(count)) {
    error = "the central directory cannot be read";
    return nullptr;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      error = zip_strerror(zip);
      return nullptr;
    }
    ZipEntry entry;
    const RawEntry& r = (*raw)[static_cast<std::size_t>(i)];
    entry.name = r.name;
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    entry.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    // A single encrypted entry refuses the whole archive.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      error = "entry \"" + entry.name + "\" is encrypted";
      return nullptr;
    }
    entry.crc = r.crc;
    entry.method = r.method;
    entry.localHeader = r.localHeader;
    archive->entries_.push_back(std::move(entry));
  }
  return archive;
}

ZipArchive::~ZipArchive() {
  // Discarding writes nothing back. It happens in the destructor's body, before the member bytes_
  // that libzip reads from is destroyed.
  if (zip_) zip_discard(static_cast<zip_t*>(zip_));
}

const ZipEntry* ZipArchive::entryWithin(std::size_t index, std::uint64_t limit,
                                        std::string& error) const {
  if (index >= entries_.size()) {
    error = "no such entry";
    return nullptr;
  }
  // A size equal to the limit still passes.
  if (entries_[index].size > limit) {
    error = "entry is larger than " + std::to_string(limit) + " bytes";
    return nullptr;
  }
  return &entries_[index];
}

// For a stored entry the result points into bytes_, so it must not outlive the archive; the other
// results carry their own buffer.
std::optional<ZipData> ZipArchive::data(std::size_t index, std::uint64_t limit,
                                        std::string& error) const {
  const ZipEntry* found = entryWithin(index, limit, error);
  if (!found) return std::nullopt;
  const ZipEntry& entry = *found;
  ZipData out;
  const bool direct = (entry.method == ZIP_CM_STORE || entry.method == ZIP_CM_DEFLATE) &&
                      entry.localHeader != 0xFFFFFFFF;
  if (!direct) {
    auto bytes = read(index, limit, error);
    if (!bytes) return std::nullopt;
    out.ownedByLibzip = std::move(*bytes);
    // Returning `out` moves the vector, which keeps its heap buffer, so this span stays valid.
    out.bytes = out.ownedByLibzip;
    return out;
  }
  const auto& b = bytes_;
  const std::uint64_t at = entry.localHeader;
  if (at > b.size() || b.size() - at < 30 || little(b, at, 4) != 0x04034b50) {
    error = "its local header is damaged";
    return std::nullopt;
  }
  // The lengths come from the local header because its extra field may differ from the
  // directory's. With a header at 100, a name of 8 and an extra field of 20, the data starts at
  // 158.
  const std::uint64_t start = at + 30 + little(b, at + 26, 2) + little(b, at + 28, 2);
  if (start > b.size() || b.size() - start < entry.compressedSize) {
    error = "entry is shorter than its declared size";
    return std::nullopt;
  }
  const std::uint8_t* packed = b.data() + start;
  const auto size = static_cast<std::size_t>(entry.size);
  if (entry.method == ZIP_CM_STORE) {
    // The bounds check above covered compressedSize only, so both sizes must agree before a span
    // of entry.size bytes is taken.
    if (entry.compressedSize != entry.size) {
      error = "a stored entry's sizes differ";
      return std::nullopt;
    }
    out.bytes = {packed, size};
  } else {
    // Inflated whole into exactly the declared size: more output fails, so a bomb stops there.
    out.owned.reset(new std::uint8_t[size ? size : 1]);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) {
      error = "out of memory";
      return std::nullopt;
    }
    std::size_t got = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        inflater, packed, static_cast<std::size_t>(entry.compressedSize), out.owned.get(), size,
        &got);
    // Freed before the result is looked at, so no return below has to do it.
    libdeflate_free_decompressor(inflater);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
      error = "entry is longer than its declared size";
      return std::nullopt;
    }
    // Because `got` is passed in, libdeflate reports output that is too short as a success; only
    // the comparison with `size` catches it.
    if (result != LIBDEFLATE_SUCCESS || got != size) {
      error = result == LIBDEFLATE_SUCCESS ? "entry is shorter than its declared size"
                                           : "its compressed data is damaged";
      return std::nullopt;
    }
    out.bytes = {out.owned.get(), size};
  }
  // The CRC covers the uncompressed bytes, so one check serves stored and inflated entries.
  if (libdeflate_crc32(0, out.bytes.data(), out.bytes.size()) != entry.crc) {
    error = "CRC error";
    return std::nullopt;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> ZipArchive::read(std::size_t index, std::uint64_t limit,
                                                          std::string& error) const {
  const ZipEntry* found = entryWithin(index, limit, error);
  if (!found) return std::nullopt;
  const ZipEntry& entry = *found;
  zip_t* zip = static_cast<zip_t*>(zip_);
  zip_file_t* file = zip_fopen_index(zip, index, 0);
  if (!file) {
    error = zip_strerror(zip);
    return std::nullopt;
  }
  // One byte more than declared: an entry that inflates beyond its declared size is refused
  // instead of being read on without end.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entry.size) + 1);
  std::size_t got = 0;
  // zip_fread may deliver less than asked for, so the loop runs until the end of the entry or a
  // full buffer. For a declared size of 10 the buffer holds 11: a `got` of 11 means too long, 9
  // too short.
  while (got < bytes.size()) {
    const zip_int64_t n = zip_fread(file, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      error = zip_file_strerror(file);
      zip_fclose(file);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  const int closed = zip_fclose(file);
  if (got != entry.size) {
    error = got > entry.size ? "entry is longer than its declared size"
                             : "entry is shorter than its declared size";
    return std::nullopt;
  }
  if (closed != 0) {
    error = zipErrorText(closed);
    return std::nullopt;
  }
  // Drops the spare byte.
  bytes.resize(got);
  return bytes;
}

}  // namespace engine
