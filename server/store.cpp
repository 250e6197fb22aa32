/*
 * Chooses the database behind Store and holds the helpers for event texts. Store::open tells the
 * backends apart by the form of the spec alone. Both the SQLite store and the report rely on the
 * kind names given here.
 */
#include "server/store.h"

#include <cctype>
#include <ctime>

#include "server/postgres_store.h"
#include "server/sqlite_store.h"

namespace fairserver {
namespace {

// "keyword = value ..." as libpq takes it, e.g. "host=/run/pg dbname=fair".
bool looksLikeConninfo(const std::string& spec) {
  std::size_t i = spec.find_first_not_of(" \t");
  std::size_t start = i;
  // For "host = x" this stops at the space and finds "=" next. "fair.db" stops at the dot, so it
  // is taken as a path.
  while (i < spec.size() && (std::isalpha(static_cast<unsigned char>(spec[i])) || spec[i] == '_')) {
    ++i;
  }
  if (i == start || i == std::string::npos) return false;
  i = spec.find_first_not_of(" \t", i);
  return i != std::string::npos && spec[i] == '=';
}

}  // namespace

const char* Event::kindName(Kind kind) {
  switch (kind) {
    case Kind::Target:
      return "target";
    case Kind::Barcode:
      return "barcode";
    case Kind::Button:
      return "button";
  }
  return "?";
}

std::string Event::storedText(const std::string& text) {
  if (text.size() <= kMaxStoredText) return text;
  // If a two-byte character fills bytes 255 and 256, the cut moves back to 255 and drops it whole.
  std::size_t cut = kMaxStoredText;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string Event::utcDay(std::int64_t atMs) {
  std::time_t t = static_cast<std::time_t>(atMs / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  return day;
}

std::string Event::unregisteredItem(const std::string& day) {
  return "(not registered, " + day + ")";
}

std::unique_ptr<Store> Store::open(const std::string& spec, int poolSize) {
  // Tested first, so "sqlite:a=b" names a file although "a=b" alone would be a conninfo.
  if (spec.rfind("sqlite:", 0) == 0) {
    std::string path = spec.substr(7);
    if (path.empty()) throw StoreError("the SQLite database needs a file: sqlite:PATH");
    return std::make_unique<SqliteStore>(path, poolSize);
  }
  if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0 ||
      looksLikeConninfo(spec)) {
    return std::make_unique<PostgresStore>(spec, poolSize);
  }
  if (spec.empty()) throw StoreError("no database given");
  return std::make_unique<SqliteStore>(spec, poolSize);
}

}  // namespace fairserver
