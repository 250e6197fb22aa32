#include "server/content_folder.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "server/utf8.h"

namespace fairserver {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rules shared by request paths (after decoding) and import paths, for one segment.
bool segmentAllowed(std::string_view segment) {
  if (segment.empty() || segment.front() == '.') return false;
  for (unsigned char c : segment) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return Utf8::valid(segment);
}

}  // namespace

ContentFolder::ContentFolder(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  char buffer[PATH_MAX];
  if (::realpath(root.c_str(), buffer) == nullptr) {
    throw std::runtime_error("content folder " + root.string() + " cannot be opened");
  }
  root_ = buffer;
  if (!std::filesystem::is_directory(root_, ec)) {
    throw std::runtime_error("content folder " + root.string() + " is not a folder");
  }
  rootPrefix_ = root_.string();
  if (rootPrefix_.empty() || rootPrefix_.back() != '/') rootPrefix_ += '/';
}

ContentFolder::Lookup ContentFolder::resolve(std::string_view encoded) const {
  if (encoded.empty()) return {Result::Rejected, {}};
  std::filesystem::path candidate = root_;
  std::size_t start = 0;
  while (true) {
    std::size_t end = encoded.find('/', start);
    if (end == std::string_view::npos) end = encoded.size();
    std::string_view raw = encoded.substr(start, end - start);
    std::string segment;
    segment.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '%') {
        if (i + 2 >= raw.size()) return {Result::BadEncoding, {}};
        int hi = hexValue(raw[i + 1]);
        int lo = hexValue(raw[i + 2]);
        if (hi < 0 || lo < 0) return {Result::BadEncoding, {}};
        segment += static_cast<char>(hi * 16 + lo);
        i += 2;
      } else {
        segment += raw[i];
      }
    }
    if (!segmentAllowed(segment)) return {Result::Rejected, {}};
    candidate /= segment;
    start = end + 1;
    if (end == encoded.size()) break;
  }

  char buffer[PATH_MAX];
  if (::realpath(candidate.c_str(), buffer) == nullptr) return {Result::Missing, {}};
  std::string real = buffer;
  if (real.compare(0, rootPrefix_.size(), rootPrefix_) != 0) return {Result::Rejected, {}};
  struct stat st {};
  if (::stat(buffer, &st) != 0 || !S_ISREG(st.st_mode)) return {Result::Missing, {}};
  return {Result::Found, std::filesystem::path(real)};
}

bool ContentFolder::isSafeRelative(std::string_view path, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (path.empty()) return fail("is empty");
  if (path.size() > 1024) return fail("is longer than 1024 bytes");
  if (path.front() == '/') return fail("must be relative to the content folder");
  if (path.find('\\') != std::string_view::npos) return fail("must not hold a backslash");
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('/', start);
    std::string_view segment =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (segment.empty()) return fail("must not hold an empty segment");
    if (segment.front() == '.') return fail("must not hold a segment that starts with '.'");
    if (Utf8::hasControl(segment)) return fail("must not hold control characters");
    if (!Utf8::valid(segment)) return fail("is not valid UTF-8");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::string ContentFolder::encodeForUrl(std::string_view relative) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(relative.size());
  for (unsigned char c : relative) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace fairserver
