/*
 * Turns statistics rows into a text report with one section per kind of post. format picks the
 * rows of each section in the order given, passes posted texts through cell and lets table align
 * the columns. Widths are counted in code points, so cell and table agree on lengths.
 */
#include "server/stats_report.h"

#include <algorithm>
#include <ctime>

#include "server/utf8.h"

namespace fairserver {
namespace {

// Display width: counts UTF-8 code points, not bytes.
std::size_t width(const std::string& s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
  // as 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string cell(const std::string& text) {
  // Keeps a table row on one line whatever the posted text holds.
  std::string out;
  for (unsigned char c : text) out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  // Up to 40 code points stay whole. A longer text keeps 39 and gets a "~", again 40 wide; the
  // loop stops at the first byte of the 40th, so no character is split.
  if (width(out) > 40) {
    std::string cut;
    std::size_t n = 0;
    for (unsigned char c : out) {
      if ((c & 0xC0) != 0x80 && ++n > 39) break;
      cut += static_cast<char>(c);
    }
    out = cut + "~";
  }
  return out;
}

// A row may not have more cells than the header, because widths has one entry per header cell.
std::string table(const std::vector<std::string>& header,
                  const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) widths[i] = width(header[i]);
  for (const auto& r : rows) {
    for (std::size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], width(r[i]));
  }
  auto line = [&](const std::vector<std::string>& r) {
    std::string out = " ";
    for (std::size_t i = 0; i < r.size(); ++i) {
      out += " " + r[i];
      // The last cell is not padded. With the space before the next cell, the widest entry of a
      // column is followed by two spaces.
      if (i + 1 < r.size()) out += std::string(widths[i] - width(r[i]) + 1, ' ');
    }
    return out + "\n";
  };
  std::string out = line(header);
  std::vector<std::string> rule;
  for (auto w : widths) rule.push_back(std::string(w, '-'));
  out += line(rule);
  for (const auto& r : rows) out += line(r);
  return out;
}

}  // namespace

std::string StatsReport::localTime(std::int64_t ms) {
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

std::string StatsReport::format(const std::vector<StatRow>& rows) {
  struct Section {
    const char* kind;
    const char* title;
    const char* itemHeader;
    const char* nameHeader;
    const char* countHeader;
  };
  const Section sections[] = {
      {"target", "Scans per target", "target id", "name", "scans"},
      {"barcode", "Lookups per barcode", "barcode", "article", "lookups"},
      {"button", "Clicks per button", "sprite", "", "clicks"},
  };
  std::string out;
  for (const auto& s : sections) {
    std::vector<std::vector<std::string>> lines;
    std::int64_t total = 0;
    for (const auto& r : rows) {
      // Rows of a kind without a section are left out. The total includes unregistered posts.
      if (r.kind != s.kind) continue;
      total += r.count;
      std::vector<std::string> line = {cell(r.item)};
      // An empty nameHeader drops the name column; the header below tests the same condition so
      // both keep equal length.
      if (*s.nameHeader) line.push_back(cell(r.name));
      line.push_back(r.known ? "yes" : "no");
      line.push_back(std::to_string(r.count));
      line.push_back(localTime(r.firstMs));
      line.push_back(localTime(r.lastMs));
      lines.push_back(std::move(line));
    }
    if (!out.empty()) out += "\n";
    out += std::string(s.title) + " (" + std::to_string(total) + " in all)\n";
    if (lines.empty()) {
      out += "  none yet\n";
      continue;
    }
    std::vector<std::string> header = {s.itemHeader};
    if (*s.nameHeader) header.push_back(s.nameHeader);
    for (const char* h : {"registered", s.countHeader, "first", "last"}) header.push_back(h);
    out += table(header, lines);
  }
  return out;
}

}  // namespace fairserver
