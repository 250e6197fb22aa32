#include "engine/assets/zip_archive.h"

#include <zip.h>

namespace engine {

namespace {

std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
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
    zip_source_free(source);
    return nullptr;
  }
  zip_error_fini(&zipError);
  archive->zip_ = zip;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      error = zip_strerror(zip);
      return nullptr;
    }
    ZipEntry entry;
    entry.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    entry.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      error = "entry \"" + entry.name + "\" is encrypted";
      return nullptr;
    }
    archive->entries_.push_back(std::move(entry));
  }
  return archive;
}

ZipArchive::~ZipArchive() {
  if (zip_) zip_discard(static_cast<zip_t*>(zip_));
}

std::optional<std::vector<std::uint8_t>> ZipArchive::read(std::size_t index, std::uint64_t limit,
                                                          std::string& error) const {
  if (index >= entries_.size()) {
    error = "no such entry";
    return std::nullopt;
  }
  const ZipEntry& entry = entries_[index];
  if (entry.size > limit) {
    error = "entry is larger than " + std::to_string(limit) + " bytes";
    return std::nullopt;
  }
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
  bytes.resize(got);
  return bytes;
}

}  // namespace engine
