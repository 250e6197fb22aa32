/*
 * Keeps content, visit events, logo features and a few named values in PostgreSQL. Each operation
 * hands a lambda to withConnection, which lends it a pooled connection and turns database failures
 * into StoreError; the lambda opens a transaction, runs its statements and commits, so an
 * exception on the way rolls back everything it did. Changes to content or logos also raise a
 * generation counter in meta within the same transaction, which lets a reader detect them through
 * contentGeneration. The tables come from migrate, which has to run before the operations that use
 * them.
 */
#include "server/postgres_store.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <pqxx/pqxx>

#include "server/connection_pool.h"

namespace fairserver {
namespace {

// Entry v takes a database from schema version v to v + 1, and migrate starts at the stored
// version. An entry that has already run on a database is not run there again, so later changes to
// the schema belong in a new entry at the end, together with a higher kSchemaVersion. In the
// second entry the INSERT must come before the DELETE, since it condenses the unknown events into
// daily counts that the DELETE then removes. The day is in UTC: at_ms 86400000 gives 1970-01-02.
const std::vector<std::vector<const char*>> kMigrations = {
    {
        "CREATE TABLE meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE exhibitors (pos BIGINT NOT NULL, exhibitor_key TEXT PRIMARY KEY,"
        " name TEXT NOT NULL, stand TEXT)",
        "CREATE TABLE targets (pos BIGINT NOT NULL, unique_id TEXT PRIMARY KEY,"
        " exhibitor_key TEXT NOT NULL REFERENCES exhibitors(exhibitor_key) ON DELETE CASCADE,"
        " name TEXT NOT NULL, target_id BIGINT NOT NULL UNIQUE, kind BIGINT NOT NULL,"
        " logo TEXT, asset_jpg TEXT, asset_android TEXT, asset_video TEXT)",
        "CREATE TABLE products (pos BIGINT NOT NULL,"
        " exhibitor_key TEXT NOT NULL REFERENCES exhibitors(exhibitor_key) ON DELETE CASCADE,"
        " product_id TEXT NOT NULL, name TEXT NOT NULL, picture TEXT,"
        " PRIMARY KEY (exhibitor_key, product_id))",
        "CREATE TABLE articles (pos BIGINT NOT NULL, barcode TEXT PRIMARY KEY,"
        " target_id BIGINT NOT NULL UNIQUE, name TEXT, picture TEXT,"
        " table_vn TEXT, table_rs TEXT, table_ma TEXT, table_in TEXT, table_em TEXT, table_ci TEXT,"
        " link_rs TEXT, link_ma TEXT, link_in TEXT, link_em TEXT)",
        "CREATE TABLE buttons (pos BIGINT NOT NULL, sprite TEXT PRIMARY KEY, answer TEXT)",
        "CREATE TABLE events (id BIGSERIAL PRIMARY KEY, kind TEXT NOT NULL, item TEXT NOT NULL,"
        " name TEXT NOT NULL, known INTEGER NOT NULL, at_ms BIGINT NOT NULL)",
        "CREATE INDEX events_by_item ON events (kind, item)",
    },
    {
        "CREATE TABLE unknown_daily (kind TEXT NOT NULL, day TEXT NOT NULL,"
        " count BIGINT NOT NULL, first_ms BIGINT NOT NULL, last_ms BIGINT NOT NULL,"
        " PRIMARY KEY (kind, day))",
        "INSERT INTO unknown_daily SELECT kind,"
        " to_char(to_timestamp(at_ms / 1000) AT TIME ZONE 'UTC', 'YYYY-MM-DD'),"
        " COUNT(*), MIN(at_ms), MAX(at_ms) FROM events WHERE known = 0 GROUP BY 1, 2",
        "DELETE FROM events WHERE known = 0",
    },
    {
        "CREATE TABLE logo_features (unique_id TEXT PRIMARY KEY, tracking_rating INTEGER NOT NULL,"
        " features TEXT NOT NULL)",
    },
};

// Any constant works; instances migrating one database at the same time queue on it.
constexpr long kMigrationLock = 0x46414952;

// The row of meta that counts the content's replacements.
const char* kBumpGeneration =
    "INSERT INTO meta (name, value) VALUES ('content_generation', '1') ON CONFLICT (name)"
    " DO UPDATE SET value = (meta.value::BIGINT + 1)::TEXT";

// readArticle reads these by position, and the INSERT in replace binds its values in this order
// after pos: 14 columns here, 15 placeholders there. A change in the order has to be made in all
// three places.
const char* kArticleColumns =
    "barcode, target_id, name, picture, table_vn, table_rs, table_ma, table_in, table_em,"
    " table_ci, link_rs, link_ma, link_in, link_em";
// The same agreement holds with readTarget and the INSERT into targets: 9 columns here, 10
// placeholders with pos.
const char* kTargetColumns =
    "unique_id, exhibitor_key, name, target_id, kind, logo, asset_jpg, asset_android, asset_video";

// An absent value becomes a null pointer, which libpqxx sends as SQL NULL, while an empty string
// stays an empty string. The pointer refers into the optional, so that must live until the
// statement has run.
const char* param(const std::optional<std::string>& value) {
  return value ? value->c_str() : nullptr;
}

// The counterpart of param: NULL and the empty string stay distinct when read back. Converting a
// NULL field with as<std::string>() would throw.
std::optional<std::string> optionalText(const pqxx::field& f) {
  if (f.is_null()) return std::nullopt;
  return f.as<std::string>();
}

// Needs a row selected with kTargetColumns, because the fields are taken by index. The first five
// columns are NOT NULL in the schema and are converted directly.
Target readTarget(const pqxx::row& r) {
  Target t;
  t.uniqueId = r[0].as<std::string>();
  t.exhibitorKey = r[1].as<std::string>();
  t.name = r[2].as<std::string>();
  t.targetId = r[3].as<long long>();
  t.kind = r[4].as<long long>();
  t.logo = optionalText(r[5]);
  t.assetJpg = optionalText(r[6]);
  t.assetAndroid = optionalText(r[7]);
  t.assetVideo = optionalText(r[8]);
  return t;
}

// Needs a row selected with kArticleColumns. The six tables are fields 4 to 9 and the four links
// 10 to 13, so tables[5] comes from table_ci and links[0] from link_rs.
Article readArticle(const pqxx::row& r) {
  Article a;
  a.barcode = r[0].as<std::string>();
  a.targetId = r[1].as<long long>();
  a.name = optionalText(r[2]);
  a.picture = optionalText(r[3]);
  for (int k = 0; k < 6; ++k) a.tables[static_cast<std::size_t>(k)] = optionalText(r[4 + k]);
  for (int k = 0; k < 4; ++k) a.links[static_cast<std::size_t>(k)] = optionalText(r[10 + k]);
  return a;
}

}  // namespace

// Connections made on demand up to the pool size; a broken one is dropped, not given back.
class PostgresStore::Pool {
 public:
  // The lambda captures this, so the Pool must stay at one address; PostgresStore holds it through
  // a unique_ptr.
  Pool(std::string connection, int size)
      : connection_(std::move(connection)), connections_(size, [this] { return connect(); }) {}

  std::unique_ptr<pqxx::connection> connect() {
    try {
      auto c = std::make_unique<pqxx::connection>(connection_);
      // A nontransaction commits each statement by itself, so the setting lasts for the session;
      // in a transaction that is rolled back it would be undone. The setting silences notices,
      // such as the one from CREATE TABLE IF NOT EXISTS on a table that exists.
      pqxx::nontransaction n(*c);
      n.exec("SET client_min_messages = warning");
      return c;
    } catch (const std::exception& e) {
      throw StoreError(std::string("cannot connect to PostgreSQL: ") + e.what());
    }
  }

  std::unique_ptr<pqxx::connection> borrow() { return connections_.borrow(); }

  void giveBack(std::unique_ptr<pqxx::connection> c) {
    // A null pointer counts as unusable too. withConnection uses that to report a lost connection.
    const bool usable = c && c->is_open();
    connections_.giveBack(std::move(c), usable);
  }

  void adopt(std::unique_ptr<pqxx::connection> c) { connections_.adopt(std::move(c)); }

 private:
  std::string connection_;  // may hold a password: never logged
  ConnectionPool<pqxx::connection> connections_;
};

// Connects at once, so a wrong address or login fails here with a StoreError and not at the first
// query. That connection is then handed to the pool for reuse.
PostgresStore::PostgresStore(std::string connection, int poolSize)
    : pool_(std::make_unique<Pool>(std::move(connection), poolSize)) {
  auto first = pool_->connect();
  // Built from the database name alone, because the connection string may contain a password.
  // Keeping it lets description answer without a connection.
  description_ = "PostgreSQL database " + std::string(first->dbname());
  pool_->adopt(std::move(first));
}

PostgresStore::~PostgresStore() = default;

// Runs `work(connection)` on a pooled connection; PostgreSQL failures become StoreError, and a
// connection that broke is not given back to the pool.
template <typename Work>
auto PostgresStore::withConnection(Work&& work) {
  // Gives the connection back on every way out, exceptions included. The transaction is local to
  // work, so it has ended, by commit or rollback, before this destructor runs.
  struct Lease {
    Pool& pool;
    std::unique_ptr<pqxx::connection> c;
    ~Lease() { pool.giveBack(std::move(c)); }
  } lease{*pool_, pool_->borrow()};
  try {
    return work(*lease.c);
  } catch (const pqxx::broken_connection& e) {
    // Leaves the lease with null, so its destructor hands back an unusable connection instead of
    // this one. This handler must stand before the one for std::exception, which would catch the
    // error as well.
    lease.c.reset();
    throw StoreError(std::string("PostgreSQL connection lost: ") + e.what());
  } catch (const StoreError&) {
    throw;
  } catch (const std::exception& e) {
    throw StoreError(std::string("PostgreSQL: ") + e.what());
  }
}

std::string PostgresStore::description() const {
  return description_;
}

// Returns 0 both when the version table is missing and when it has no row. to_regclass gives NULL
// for an unknown table, where selecting from it directly would fail.
int PostgresStore::schemaVersion() {
  return withConnection([](pqxx::connection& c) {
    pqxx::work w(c);
    auto exists = w.exec("SELECT to_regclass('schema_version') IS NOT NULL");
    if (!exists[0][0].as<bool>()) return 0;
    auto r = w.exec("SELECT version FROM schema_version");
    w.commit();
    return r.empty() ? 0 : r[0][0].as<int>();
  });
}

// Brings the schema up to kSchemaVersion and returns the version found before, 0 for a new
// database. PostgreSQL can roll back table changes, so a failing step undoes the whole upgrade,
// not just its own entry.
int PostgresStore::migrate() {
  return withConnection([](pqxx::connection& c) {
    pqxx::work w(c);
    // Taken before the version is read, so that an instance which had to wait sees the version its
    // predecessor committed and doesn't repeat the steps. The lock is released when the
    // transaction ends.
    w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
    w.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    auto r = w.exec("SELECT version FROM schema_version");
    int before = r.empty() ? 0 : r[0][0].as<int>();
    // Stops before any step runs, as the statements here may not fit a schema they don't know.
    if (before > kSchemaVersion) {
      throw StoreError("the database schema is version " + std::to_string(before) +
                       ", newer than this program's " + std::to_string(kSchemaVersion));
    }
    // With a stored version of 1 and kSchemaVersion 3, entries 1 and 2 run. With equal versions
    // the loop does nothing and the version row is left alone.
    for (int v = before; v < kSchemaVersion; ++v) {
      for (const char* sql : kMigrations[static_cast<std::size_t>(v)]) w.exec(sql);
    }
    // The version is written in the same transaction as the steps, so it can't disagree with the
    // tables.
    if (before == 0) {
      w.exec_params("INSERT INTO schema_version (version) VALUES ($1)", kSchemaVersion);
    } else if (before < kSchemaVersion) {
      w.exec_params("UPDATE schema_version SET version = $1", kSchemaVersion);
    }
    w.commit();
    return before;
  });
}

namespace {

// Every stored logo replaced inside the caller's transaction.
void writeLogos(pqxx::work& w, const std::vector<StoredLogo>& logos) {
  // Deleting first makes an empty list clear all stored logos. Two entries with the same unique_id
  // violate the primary key and roll back the caller's transaction.
  w.exec("DELETE FROM logo_features");
  for (const auto& logo : logos)
    w.exec_params(
        "INSERT INTO logo_features (unique_id, tracking_rating, features) VALUES ($1, $2, $3)",
        logo.uniqueId, logo.trackingRating, logo.features);
}

}  // namespace

void PostgresStore::replaceContent(const Content& content) {
  // The null pointer leaves logo_features as it is; passing an empty list would clear it.
  replace(content, nullptr);
}

void PostgresStore::importContent(const Content& content, const std::vector<StoredLogo>& logos) {
  replace(content, &logos);
}

// Swaps the whole content in one transaction, and the logos too when a list is given. A duplicate
// key or a broken connection before the commit leaves the old content and the old generation in
// place.
void PostgresStore::replace(const Content& content, const std::vector<StoredLogo>* logos) {
  withConnection([&](pqxx::connection& c) {
    pqxx::work w(c);
    // Serialises imports and keeps readers on the old content until the commit.
    w.exec("LOCK TABLE exhibitors, targets, products, articles, buttons IN EXCLUSIVE MODE");
    w.exec(kBumpGeneration);
    // Targets and products go before the exhibitors they refer to, so the cascade on exhibitors
    // has nothing left to delete.
    for (const char* table : {"targets", "products", "exhibitors", "articles", "buttons"}) {
      w.exec(std::string("DELETE FROM ") + table);
    }
    // pos records the order in the lists, which loadContent restores with ORDER BY. The exhibitors
    // need a pass of their own before the rows whose foreign keys refer to them.
    long long pos = 0;
    for (const auto& e : content.exhibitors) {
      w.exec_params(
          "INSERT INTO exhibitors (pos, exhibitor_key, name, stand) VALUES ($1, $2, $3, $4)", pos++,
          e.key, e.name, param(e.stand));
    }
    // Targets and products share one counter, so each table has gaps: with two targets and one
    // product per exhibitor, the targets get 0, 1, 3, 4 and the products 2, 5. Only the order
    // within a table matters.
    pos = 0;
    for (const auto& e : content.exhibitors) {
      for (const auto& t : e.targets) {
        w.exec_params(std::string("INSERT INTO targets (pos, ") + kTargetColumns +
                          ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                      pos++, t.uniqueId, e.key, t.name, static_cast<long long>(t.targetId),
                      static_cast<long long>(t.kind), param(t.logo), param(t.assetJpg),
                      param(t.assetAndroid), param(t.assetVideo));
      }
      for (const auto& p : e.products) {
        w.exec_params(
            "INSERT INTO products (pos, exhibitor_key, product_id, name, picture)"
            " VALUES ($1, $2, $3, $4, $5)",
            pos++, e.key, p.id, p.name, param(p.picture));
      }
    }
    pos = 0;
    for (const auto& a : content.articles) {
      w.exec_params(std::string("INSERT INTO articles (pos, ") + kArticleColumns +
                        ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14,"
                        " $15)",
                    pos++, a.barcode, static_cast<long long>(a.targetId), param(a.name),
                    param(a.picture), param(a.tables[0]), param(a.tables[1]), param(a.tables[2]),
                    param(a.tables[3]), param(a.tables[4]), param(a.tables[5]), param(a.links[0]),
                    param(a.links[1]), param(a.links[2]), param(a.links[3]));
    }
    pos = 0;
    for (const auto& b : content.buttons) {
      w.exec_params("INSERT INTO buttons (pos, sprite, answer) VALUES ($1, $2, $3)", pos++,
                    b.sprite, param(b.answer));
    }
    if (logos) writeLogos(w, *logos);
    w.commit();
  });
}

Content PostgresStore::loadContent() {
  return withConnection([](pqxx::connection& c) {
    Content content;
    // One snapshot for the whole export.
    pqxx::transaction<pqxx::isolation_level::repeatable_read> w(c);
    // Maps an exhibitor's key to its position in content.exhibitors. A position stays right while
    // the vector grows, where a pointer would not.
    std::map<std::string, std::size_t> index;
    for (const auto& r : w.exec("SELECT exhibitor_key, name, stand FROM exhibitors ORDER BY pos")) {
      Exhibitor e;
      e.key = r[0].as<std::string>();
      e.name = r[1].as<std::string>();
      e.stand = optionalText(r[2]);
      // Must come before the push_back, which moves the key out of e and changes the size.
      index[e.key] = content.exhibitors.size();
      content.exhibitors.push_back(std::move(e));
    }
    for (const auto& r :
         w.exec(std::string("SELECT ") + kTargetColumns + " FROM targets ORDER BY pos")) {
      Target t = readTarget(r);
      // std::move is only a cast here, so the key is still intact when index.at reads it. The
      // foreign key and the common snapshot ensure that the exhibitor is found.
      content.exhibitors[index.at(t.exhibitorKey)].targets.push_back(std::move(t));
    }
    for (const auto& r :
         w.exec("SELECT exhibitor_key, product_id, name, picture FROM products ORDER BY pos")) {
      Product p;
      p.id = r[1].as<std::string>();
      p.name = r[2].as<std::string>();
      p.picture = optionalText(r[3]);
      content.exhibitors[index.at(r[0].as<std::string>())].products.push_back(std::move(p));
    }
    for (const auto& r :
         w.exec(std::string("SELECT ") + kArticleColumns + " FROM articles ORDER BY pos")) {
      content.articles.push_back(readArticle(r));
    }
    for (const auto& r : w.exec("SELECT sprite, answer FROM buttons ORDER BY pos")) {
      content.buttons.push_back(Button{r[0].as<std::string>(), optionalText(r[1])});
    }
    w.commit();
    return content;
  });
}

// The lookup is by primary key, so there is at most one row. The result is held on the client and
// can be read after the commit.
std::optional<Target> PostgresStore::findTarget(const std::string& uniqueId) {
  return withConnection([&](pqxx::connection& c) -> std::optional<Target> {
    pqxx::read_transaction w(c);
    auto r = w.exec_params(
        std::string("SELECT ") + kTargetColumns + " FROM targets WHERE unique_id = $1", uniqueId);
    w.commit();
    if (r.empty()) return std::nullopt;
    return readTarget(r[0]);
  });
}

std::optional<Article> PostgresStore::findArticle(const std::string& barcode) {
  return withConnection([&](pqxx::connection& c) -> std::optional<Article> {
    pqxx::read_transaction w(c);
    auto r = w.exec_params(
        std::string("SELECT ") + kArticleColumns + " FROM articles WHERE barcode = $1", barcode);
    w.commit();
    if (r.empty()) return std::nullopt;
    return readArticle(r[0]);
  });
}

std::optional<Button> PostgresStore::findButton(const std::string& sprite) {
  return withConnection([&](pqxx::connection& c) -> std::optional<Button> {
    pqxx::read_transaction w(c);
    auto r = w.exec_params("SELECT sprite, answer FROM buttons WHERE sprite = $1", sprite);
    w.commit();
    if (r.empty()) return std::nullopt;
    return Button{r[0][0].as<std::string>(), optionalText(r[0][1])};
  });
}

// An unknown exhibitor and one without products both give an empty list.
std::vector<Product> PostgresStore::findProducts(const std::string& exhibitorKey) {
  return withConnection([&](pqxx::connection& c) {
    pqxx::read_transaction w(c);
    auto r = w.exec_params(
        "SELECT product_id, name, picture FROM products WHERE exhibitor_key = $1 ORDER BY pos",
        exhibitorKey);
    w.commit();
    std::vector<Product> products;
    for (const auto& row : r)
      products.push_back(
          Product{row[0].as<std::string>(), row[1].as<std::string>(), optionalText(row[2])});
    return products;
  });
}

// Writes the batch in one transaction, so a failure stores none of it. Known events get a row
// each; unknown ones only raise a counter per kind and UTC day, and their item and name are not
// stored.
void PostgresStore::record(const std::vector<Event>& events) {
  if (events.empty()) return;
  withConnection([&](pqxx::connection& c) {
    pqxx::work w(c);
    for (const auto& event : events) {
      const std::string kind = Event::kindName(event.kind);
      if (!event.known) {
        // LEAST and GREATEST keep the range right when events arrive out of order: times 5000,
        // 2000 and 9000 on one day leave count 3, first_ms 2000 and last_ms 9000.
        w.exec_params(
            "INSERT INTO unknown_daily (kind, day, count, first_ms, last_ms)"
            " VALUES ($1, $2, 1, $3, $3) ON CONFLICT (kind, day) DO UPDATE SET"
            " count = unknown_daily.count + 1,"
            " first_ms = LEAST(unknown_daily.first_ms, EXCLUDED.first_ms),"
            " last_ms = GREATEST(unknown_daily.last_ms, EXCLUDED.last_ms)",
            kind, Event::utcDay(event.atMs), static_cast<long long>(event.atMs));
        continue;
      }
      w.exec_params(
          "INSERT INTO events (kind, item, name, known, at_ms) VALUES ($1, $2, $3, 1, $4)", kind,
          event.item, Event::storedText(event.name), static_cast<long long>(event.atMs));
    }
    w.commit();
  });
}

// Combines the known events, grouped by kind and item, with the daily counters of unknown ones. If
// an item was recorded under several names, MAX picks the one that sorts last.
std::vector<StatRow> PostgresStore::stats() {
  return withConnection([](pqxx::connection& c) {
    pqxx::read_transaction w(c);
    auto r = w.exec(
        "SELECT kind, item, MAX(name), 1, COUNT(*), MIN(at_ms), MAX(at_ms), '' FROM events"
        " GROUP BY kind, item UNION ALL"
        " SELECT kind, '', '', 0, count, first_ms, last_ms, day FROM unknown_daily"
        " ORDER BY 1, 4 DESC, 5 DESC, 2, 8");
    w.commit();
    std::vector<StatRow> rows;
    for (const auto& row : r) {
      const bool known = row[3].as<int>() != 0;
      rows.push_back(StatRow{
          row[0].as<std::string>(),
          known ? row[1].as<std::string>() : Event::unregisteredItem(row[7].as<std::string>()),
          row[2].as<std::string>(), known, row[4].as<long long>(), row[5].as<long long>(),
          row[6].as<long long>()});
    }
    return rows;
  });
}

// Stores the candidate only if no key exists yet and returns whichever is stored, so instances
// sharing the database end up with the same key. Callers must use the returned value, not their
// candidate.
std::string PostgresStore::sessionKey(const std::string& candidate) {
  return withConnection([&](pqxx::connection& c) {
    pqxx::work w(c);
    w.exec_params(
        "INSERT INTO meta (name, value) VALUES ('session_key', $1) ON CONFLICT (name) DO NOTHING",
        candidate);
    auto r = w.exec("SELECT value FROM meta WHERE name = 'session_key'");
    w.commit();
    if (r.empty()) throw StoreError("the session key could not be stored");
    return r[0][0].as<std::string>();
  });
}

void PostgresStore::replaceLogos(const std::vector<StoredLogo>& logos) {
  withConnection([&](pqxx::connection& c) {
    pqxx::work w(c);
    // Logos count as a content change as well, so the generation rises with them in one commit.
    w.exec(kBumpGeneration);
    writeLogos(w, logos);
    w.commit();
  });
}

// The join supplies each target's current name and order. It also leaves out features whose target
// no longer exists, which can remain after replaceContent because logo_features has no foreign
// key.
std::vector<StoredLogo> PostgresStore::loadLogos() {
  return withConnection([&](pqxx::connection& c) {
    pqxx::read_transaction w(c);
    auto r = w.exec(
        "SELECT l.unique_id, l.tracking_rating, l.features, t.name FROM logo_features l"
        " JOIN targets t ON t.unique_id = l.unique_id ORDER BY t.pos");
    w.commit();
    std::vector<StoredLogo> logos;
    for (const auto& row : r)
      logos.push_back(StoredLogo{row[0].as<std::string>(), row[1].as<int>(),
                                 row[2].as<std::string>(), row[3].as<std::string>()});
    return logos;
  });
}

// Returns 0 until the first replacement, which stores 1. The value is kept as text in meta, hence
// the cast.
std::int64_t PostgresStore::contentGeneration() {
  return withConnection([&](pqxx::connection& c) {
    pqxx::read_transaction w(c);
    auto r = w.exec("SELECT value::BIGINT FROM meta WHERE name = 'content_generation'");
    w.commit();
    return r.empty() ? std::int64_t{0} : r[0][0].as<std::int64_t>();
  });
}

}  // namespace fairserver
