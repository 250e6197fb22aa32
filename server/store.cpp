#include "server/store.h"

#include <regex>

#include "server/postgres_store.h"
#include "server/sqlite_store.h"

namespace fairserver {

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

std::unique_ptr<Store> Store::open(const std::string& spec, int poolSize) {
  if (spec.rfind("sqlite:", 0) == 0) {
    std::string path = spec.substr(7);
    if (path.empty()) throw StoreError("the SQLite database needs a file: sqlite:PATH");
    return std::make_unique<SqliteStore>(path, poolSize);
  }
  static const std::regex conninfo(R"(^\s*[A-Za-z_]+\s*=)");
  if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0 ||
      std::regex_search(spec, conninfo)) {
    return std::make_unique<PostgresStore>(spec, poolSize);
  }
  if (spec.empty()) throw StoreError("no database given");
  return std::make_unique<SqliteStore>(spec, poolSize);
}

}  // namespace fairserver
