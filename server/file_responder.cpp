/*
 * Decides how a request for a content file is answered, without reading the file's bytes.
 * prepare() opens the path, derives an entity tag and a date from the file's size and modification
 * time, and then settles the status in a fixed order: first the 304 conditions, then the byte
 * range, then the whole file. The helpers above it parse the header values and mostly treat one
 * they cannot read as absent, which leads to a full reply. The result carries the open file and a
 * span for the caller to send.
 */
#include "server/file_responder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "server/content_folder.h"

namespace fairserver {
namespace {

// Leaves `headers` alone, so a 416 keeps the Content-Range already added.
void plain(FileResponder::Reply& reply, int status, std::string text) {
  reply.status = status;
  reply.contentType = "text/plain; charset=utf-8";
  reply.text = std::move(text);
  reply.contentLength = reply.text.size();
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// If-None-Match holds "*" or a list of entity tags; comparison is weak (W/ ignored).
bool noneMatchHits(std::string_view header, const std::string& etag) {
  // Splitting at commas cannot cut our own tag, which holds only hex digits, a dash and quotes.
  // After the last piece `start` is size + 1, which ends the loop.
  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t comma = header.find(',', start);
    if (comma == std::string_view::npos) comma = header.size();
    std::string tag = trim(header.substr(start, comma - start));
    if (tag == "*") return true;
    if (tag.rfind("W/", 0) == 0) tag = tag.substr(2);
    if (tag == etag) return true;
    start = comma + 1;
  }
  return false;
}

// Accepts digits only, with no sign and nothing left over. The limit of 19 digits keeps the value
// below 2^64, so it cannot overflow.
bool parseNumber(std::string_view s, std::uint64_t& out) {
  if (s.empty() || s.size() > 19) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// None means the header is ignored and the whole file is sent; Unsatisfiable becomes a 416.
// parseRange() writes `first` and `last` only for Satisfiable, so the caller's defaults survive
// the other two.
enum class RangeResult { None, Satisfiable, Unsatisfiable };

// One "bytes=" range; lists of ranges and other units are answered with the whole file.
RangeResult parseRange(std::string_view header, std::uint64_t size, std::uint64_t& first,
                       std::uint64_t& last) {
  std::string h = trim(header);
  if (h.size() < 6) return RangeResult::None;
  std::string unit = h.substr(0, 6);
  std::transform(unit.begin(), unit.end(), unit.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (unit != "bytes=") return RangeResult::None;
  std::string_view spec = std::string_view(h).substr(6);
  if (spec.find(',') != std::string_view::npos) return RangeResult::None;
  std::string s = trim(spec);
  // Splits at the first dash. In "1-2-3" the second part is "2-3", which is no number, so the
  // header is ignored.
  std::size_t dash = s.find('-');
  if (dash == std::string::npos) return RangeResult::None;
  std::string_view a = std::string_view(s).substr(0, dash);
  std::string_view b = std::string_view(s).substr(dash + 1);
  std::uint64_t x = 0, y = 0;
  if (a.empty()) {  // suffix: the last y bytes
    if (!parseNumber(b, y)) return RangeResult::None;
    if (y == 0 || size == 0) return RangeResult::Unsatisfiable;
    // With a size of 1000, "bytes=-200" gives 800 to 999, and "bytes=-5000" gives the whole file
    // instead of wrapping below zero.
    first = y >= size ? 0 : size - y;
    last = size - 1;
    return RangeResult::Satisfiable;
  }
  if (!parseNumber(a, x)) return RangeResult::None;
  if (b.empty()) {
    y = size == 0 ? 0 : size - 1;
  } else {
    // An end before the start, as in "bytes=9-5", makes the header invalid rather than
    // unsatisfiable.
    if (!parseNumber(b, y) || y < x) return RangeResult::None;
  }
  // Also catches each start on an empty file, so size - 1 below cannot wrap. An end past the file
  // is cut: "bytes=900-5000" of 1000 bytes gives 900 to 999.
  if (x >= size) return RangeResult::Unsatisfiable;
  first = x;
  last = std::min(y, size - 1);
  return RangeResult::Satisfiable;
}

}  // namespace

// Only the part after the last dot counts, in either case: "a.PNG" is a PNG picture. A name
// without a dot gets the fallback type.
std::string FileResponder::contentType(std::string_view fileName) {
  std::size_t dot = fileName.rfind('.');
  std::string ext;
  if (dot != std::string_view::npos) ext = std::string(fileName.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "json") return "application/json";
  if (ext == "avi") return "video/x-msvideo";
  if (ext == "mp4") return "video/mp4";
  if (ext == "webm") return "video/webm";
  if (ext == "glb") return "model/gltf-binary";
  if (ext == "txt") return "text/plain; charset=utf-8";
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  return "application/octet-stream";  // zip, bundle and everything else
}

// The names are spelled out here because HTTP dates are English whatever the locale. gmtime_r
// fills our own struct, so threads do not share a static one.
std::string FileResponder::httpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday],
                tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::optional<std::time_t> FileResponder::parseHttpDate(std::string_view text) {
  // IMF-fixdate only, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
  std::string s = trim(text);
  // Checking the length and separators first makes the fixed positions below valid. The weekday's
  // name is not compared with the date.
  if (s.size() != 29 || s.compare(25, 4, " GMT") != 0) return std::nullopt;
  static const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  std::tm tm{};
  std::uint64_t day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (s[3] != ',' || s[4] != ' ' || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' || s[19] != ':' ||
      s[22] != ':') {
    return std::nullopt;
  }
  std::string_view v(s);
  if (!parseNumber(v.substr(5, 2), day) || !parseNumber(v.substr(12, 4), year) ||
      !parseNumber(v.substr(17, 2), hour) || !parseNumber(v.substr(20, 2), minute) ||
      !parseNumber(v.substr(23, 2), second)) {
    return std::nullopt;
  }
  // The offset must be a multiple of 3, or "anF" would pass as a month. "Nov" is found at 30,
  // which gives month 10, counted from 0.
  const char* m = std::strstr(months, s.substr(8, 3).c_str());
  if (m == nullptr || (m - months) % 3 != 0 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  tm.tm_mday = static_cast<int>(day);
  tm.tm_mon = static_cast<int>((m - months) / 3);
  tm.tm_year = static_cast<int>(year) - 1900;
  tm.tm_hour = static_cast<int>(hour);
  tm.tm_min = static_cast<int>(minute);
  tm.tm_sec = static_cast<int>(second);
  // Reads the fields as UTC; mktime would apply the local time zone.
  return timegm(&tm);
}

FileResponder::Reply FileResponder::prepare(const Conditions& conditions,
                                            std::string_view encodedPath) const {
  Reply reply;
  auto opened = folder_.open(encodedPath);
  if (opened.result == ContentFolder::Result::BadEncoding) {
    plain(reply, 400, "Bad Request: broken percent-encoding in the path");
    return reply;
  }
  // Each other failure gets the same 404, so the reply does not tell why the path was refused.
  if (opened.result != ContentFolder::Result::Found) {
    plain(reply, 404, "Not Found");
    return reply;
  }
  // The reply shares ownership, so the open file can outlast this call until its bytes are sent.
  auto file = std::make_shared<ContentFolder::Opened>(std::move(opened));
  const struct stat& st = file->info;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  char tag[64];
  // The tag is the size and the modification time in nanoseconds, both in hex. With 4096 bytes and
  // a time of 1 s and 5 ns it is "1000-3b9aca05", quotes included.
  std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ULL +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec));
  std::string etag = tag;
  std::string lastModified = httpDate(st.st_mtim.tv_sec);

  bool notModified = false;
  // If-None-Match takes precedence: when it is present the date is ignored, even if no tag
  // matches.
  if (conditions.ifNoneMatch) {
    notModified = noneMatchHits(*conditions.ifNoneMatch, etag);
  } else if (conditions.ifModifiedSince) {
    auto since = parseHttpDate(*conditions.ifModifiedSince);
    // Compares whole seconds, because the header's date has nothing finer. An unreadable date
    // counts as modified.
    notModified = since && st.st_mtim.tv_sec <= *since;
  }

  std::uint64_t first = 0, last = size == 0 ? 0 : size - 1;
  int status = notModified ? 304 : 200;
  std::string contentRange;
  if (!notModified && conditions.range) {
    bool rangeApplies = true;
    if (conditions.ifRange) {
      std::string ifRange = trim(*conditions.ifRange);
      // If the client's part comes from another state of the file, the range is dropped and the
      // whole file sent, so that it does not join pieces of two versions.
      rangeApplies = ifRange == etag || ifRange == lastModified;
    }
    if (rangeApplies) {
      switch (parseRange(*conditions.range, size, first, last)) {
        case RangeResult::None:
          break;
        case RangeResult::Satisfiable:
          status = 206;
          contentRange = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                         std::to_string(size);
          break;
        case RangeResult::Unsatisfiable:
          status = 416;
          contentRange = "bytes */" + std::to_string(size);
          break;
      }
    }
  }

  reply.headers.reserve(4);
  reply.headers.emplace_back("ETag", std::move(etag));
  reply.headers.emplace_back("Last-Modified", std::move(lastModified));
  reply.headers.emplace_back("Accept-Ranges", "bytes");
  if (!contentRange.empty()) reply.headers.emplace_back("Content-Range", std::move(contentRange));
  if (status == 416) {
    plain(reply, 416, "Range Not Satisfiable");
    return reply;
  }
  reply.status = status;
  if (status == 304) {
    // A 304 carries the length of the full reply, and no body.
    reply.contentLength = size;
    return reply;
  }
  // The type has to be read before `file` is moved into the reply below, which leaves the pointer
  // null.
  reply.contentType = contentType(file->name);
  reply.first = first;
  // Both ends are inclusive: 800 to 999 is 200 bytes. An empty file needs its own case, since 0 to
  // 0 would count as 1.
  reply.length = size == 0 ? 0 : last - first + 1;
  reply.contentLength = reply.length;
  if (reply.length > 0) reply.file = std::move(file);
  return reply;
}

}  // namespace fairserver
