/*
 * Builds a zip archive in memory with libzip: entries are added to an archive over a growable
 * buffer, zip_close writes them into it, and the buffer is then read back as the result. Failures
 * release what libzip still holds and then throw.
 */
#include "tools/fair-bundle/bundle_zip.h"

#include <zip.h>

#include <ctime>
#include <memory>
#include <stdexcept>

namespace fairtools {

namespace {

// Zip entry times are local "DOS" times: the entries get 2020-01-01 00:00 on every clock, in
// every time zone, so the same entries give the same bytes anywhere.
time_t entry_time() {
  std::tm t{};
  t.tm_year = 2020 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 1;
  // -1 lets mktime work out whether daylight saving time applies on that date.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

[[noreturn]] void fail(const std::string& what, zip_error_t* error) {
  // The text may belong to the error object, so it is copied before zip_error_fini.
  const std::string message = what + ": " + zip_error_strerror(error);
  zip_error_fini(error);
  throw std::runtime_error(message);
}

}  // namespace

bool BundleNames::valid(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    // Plain ASCII ranges keep the locale out of it and refuse the bytes of accented UTF-8 letters.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::uint8_t> zip_entries(const std::vector<BundleEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) fail("cannot make the bundle", &error);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(target);
    fail("cannot make the bundle", &error);
  }
  zip_source_keep(target);  // still needed after zip_close, to read the bytes back
  const auto abandon = [&](const std::string& what) {
    // The message is copied first because zip_discard frees the archive along with its error text.
    const std::string message = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(target);
    throw std::runtime_error(message);
  };
  for (const BundleEntry& entry : entries) {
    zip_source_t* source =
        zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);  // lives to close
    if (!source) abandon("cannot add " + entry.name);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive owns the source only once zip_file_add succeeds; until then it must be freed
      // here.
      zip_source_free(source);
      abandon("cannot add " + entry.name);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, i, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 entry.deflate ? 9 : 0) != 0 ||
        zip_file_set_mtime(archive, i, entry_time(), 0) != 0)
      abandon("cannot add " + entry.name);
  }
  // A failed zip_close leaves the archive open, so abandon may still discard it; a successful one
  // frees it.
  if (zip_close(archive) != 0) abandon("cannot write the bundle");

  std::vector<std::uint8_t> bytes;
  zip_stat_t stat;
  if (zip_source_stat(target, &stat) != 0 || zip_source_open(target) != 0) {
    zip_source_free(target);
    throw std::runtime_error("cannot read the bundle back");
  }
  bytes.resize(static_cast<std::size_t>(stat.size));
  const zip_int64_t n = zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  zip_source_free(target);
  // Catches a short read as well as the -1 that libzip returns on an error.
  if (n != static_cast<zip_int64_t>(bytes.size()))
    throw std::runtime_error("cannot read the bundle back");
  return bytes;
}

}  // namespace fairtools
