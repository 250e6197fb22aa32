#pragma once
// Where the server keeps the fair's content, the organiser's statistics and the session key.
// Two implementations behave the same: SQLite (one file, the default) and PostgreSQL (for several
// server instances behind one address). Every statement is parameterised; every change that
// belongs together is one transaction.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/content.h"

namespace fairserver {

class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const std::string& what) : std::runtime_error(what) {}
};

// One post, as the organiser's statistics keep it.
struct Event {
  enum class Kind { Target, Barcode, Button };
  Kind kind;
  std::string item;  // target unique id, barcode text or sprite name
  std::string name;  // posted target name, article name or sprite
  bool known = false;
  std::int64_t atMs = 0;  // milliseconds since the epoch

  static const char* kindName(Kind kind);

  // Stored texts are capped (at a UTF-8 boundary): a posted name is the client's text.
  static constexpr std::size_t kMaxStoredText = 256;
  static std::string storedText(const std::string& text);
  // The UTC day of `atMs`, "YYYY-MM-DD": posts of items that are not registered are counted per
  // kind and day, never kept one row per posted id, so that made-up ids cannot fill the disk.
  static std::string utcDay(std::int64_t atMs);
  // The item a day's counter of unregistered posts shows in the statistics.
  static std::string unregisteredItem(const std::string& day);
};

struct StatRow {
  std::string kind;  // "target", "barcode" or "button"
  std::string item;
  std::string name;
  bool known = false;
  std::int64_t count = 0;
  std::int64_t firstMs = 0;
  std::int64_t lastMs = 0;
};

// A logo's recognition features, computed once from its picture at import.
struct StoredLogo {
  std::string uniqueId;  // the target's
  int trackingRating = 0;
  std::string features;    // the recognition library's features as text
  std::string targetName;  // filled when loading
};

class Store {
 public:
  static constexpr int kSchemaVersion = 3;

  virtual ~Store() = default;

  // "sqlite:PATH" (or a plain file path), "postgresql://..." / "postgres://..." or a libpq
  // conninfo such as "host=/run/pg dbname=fair". `poolSize` bounds the open connections.
  static std::unique_ptr<Store> open(const std::string& spec, int poolSize);

  // Creates or upgrades the schema to kSchemaVersion; returns the version found before (0 for a
  // new database). Refuses a database whose schema is newer than this program.
  virtual int migrate() = 0;
  virtual int schemaVersion() = 0;

  // Replaces exhibitors, targets, products, articles and buttons in one transaction; statistics
  // stay. On any failure nothing changes.
  virtual void replaceContent(const Content& content) = 0;
  virtual Content loadContent() = 0;

  virtual std::optional<Target> findTarget(const std::string& uniqueId) = 0;
  virtual std::optional<Article> findArticle(const std::string& barcode) = 0;
  virtual std::optional<Button> findButton(const std::string& sprite) = 0;
  // The products of an exhibitor in import order; none for an unknown key.
  virtual std::vector<Product> findProducts(const std::string& exhibitorKey) = 0;

  // Several posts in one transaction: all are stored or none. A registered item's post is a row
  // of its own (with the posted name capped); an unregistered one adds to its kind's counter of
  // the day.
  virtual void record(const std::vector<Event>& events) = 0;
  void record(const Event& event) { record(std::vector<Event>{event}); }
  virtual std::vector<StatRow> stats() = 0;

  // The shared session key: stores `candidate` if the database has none yet and returns the
  // stored key, so every instance on one database ends up with the same key.
  virtual std::string sessionKey(const std::string& candidate) = 0;

  // Replaces every stored logo in one transaction.
  virtual void replaceLogos(const std::vector<StoredLogo>& logos) = 0;
  // replaceContent and replaceLogos in one transaction, as an import writes them: no reader (a
  // server reloading its logos, another instance) sees the new targets with the old logos, and a
  // failure or a kill half-way leaves both as they were.
  virtual void importContent(const Content& content, const std::vector<StoredLogo>& logos) = 0;
  // The stored logos of targets that exist, in the targets' import order.
  virtual std::vector<StoredLogo> loadLogos() = 0;
  // A number that every replaceContent and replaceLogos changes, in the same transaction, on
  // whichever instance it runs: a running server reads it now and then to notice an import.
  // 0 until the first one.
  virtual std::int64_t contentGeneration() = 0;

  // For log lines: the kind of database and its name, never a password.
  virtual std::string description() const = 0;
};

}  // namespace fairserver
