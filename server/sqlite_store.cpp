/*
 * Keeps content, statistics and the session key in one SQLite file. A method borrows a pooled
 * connection through a Lease, prepares cached statements on it and copies rows into plain values
 * before both guards end. Methods that change data take writeMutex_ first, then a connection, and
 * work in one immediate transaction. Replacing content or logos also raises a generation number in
 * meta, which contentGeneration reads back. migrate has to run before the content and statistics
 * methods, since they expect the tables it creates.
 */
#include "server/sqlite_store.h"

#include <sqlite3.h>

#include <map>

#include "server/connection_pool.h"

namespace fairserver {
namespace {

// Schema steps; entry i brings the schema from version i to i + 1.
const std::vector<std::vector<const char*>> kMigrations = {
    {
        "CREATE TABLE meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE exhibitors (pos INTEGER NOT NULL, exhibitor_key TEXT PRIMARY KEY,"
        " name TEXT NOT NULL, stand TEXT)",
        "CREATE TABLE targets (pos INTEGER NOT NULL, unique_id TEXT PRIMARY KEY,"
        " exhibitor_key TEXT NOT NULL REFERENCES exhibitors(exhibitor_key) ON DELETE CASCADE,"
        " name TEXT NOT NULL, target_id INTEGER NOT NULL UNIQUE, kind INTEGER NOT NULL,"
        " logo TEXT, asset_jpg TEXT, asset_android TEXT, asset_video TEXT)",
        "CREATE TABLE products (pos INTEGER NOT NULL,"
        " exhibitor_key TEXT NOT NULL REFERENCES exhibitors(exhibitor_key) ON DELETE CASCADE,"
        " product_id TEXT NOT NULL, name TEXT NOT NULL, picture TEXT,"
        " PRIMARY KEY (exhibitor_key, product_id))",
        "CREATE TABLE articles (pos INTEGER NOT NULL, barcode TEXT PRIMARY KEY,"
        " target_id INTEGER NOT NULL UNIQUE, name TEXT, picture TEXT,"
        " table_vn TEXT, table_rs TEXT, table_ma TEXT, table_in TEXT, table_em TEXT, table_ci TEXT,"
        " link_rs TEXT, link_ma TEXT, link_in TEXT, link_em TEXT)",
        "CREATE TABLE buttons (pos INTEGER NOT NULL, sprite TEXT PRIMARY KEY, answer TEXT)",
        "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,"
        " item TEXT NOT NULL, name TEXT NOT NULL, known INTEGER NOT NULL, at_ms INTEGER NOT NULL)",
        "CREATE INDEX events_by_item ON events (kind, item)",
    },
    {
        "CREATE TABLE unknown_daily (kind TEXT NOT NULL, day TEXT NOT NULL,"
        " count INTEGER NOT NULL, first_ms INTEGER NOT NULL, last_ms INTEGER NOT NULL,"
        " PRIMARY KEY (kind, day))",
        "INSERT INTO unknown_daily SELECT kind, strftime('%Y-%m-%d', at_ms / 1000, 'unixepoch'),"
        " COUNT(*), MIN(at_ms), MAX(at_ms) FROM events WHERE known = 0 GROUP BY 1, 2",
        "DELETE FROM events WHERE known = 0",
    },
    {
        "CREATE TABLE logo_features (unique_id TEXT PRIMARY KEY, tracking_rating INTEGER NOT NULL,"
        " features TEXT NOT NULL)",
    },
};

// The row of meta that counts the content's replacements.
const char* kBumpGeneration =
    "INSERT INTO meta (name, value) VALUES ('content_generation', '1') ON CONFLICT (name)"
    " DO UPDATE SET value = CAST(value AS INTEGER) + 1";

// The INSERT and the SELECTs share this order, and readArticle reads by position: the table
// columns are 4 to 9, the link columns 10 to 13. In the INSERT, pos comes first and parameters
// count from 1, so column 4 is bound as ?6. A change here must be carried into both places.
const char* kArticleColumns =
    "barcode, target_id, name, picture, table_vn, table_rs, table_ma, table_in, table_em,"
    " table_ci, link_rs, link_ma, link_in, link_em";
// readTarget and the targets INSERT depend on this order in the same way: kind is column 4 when
// read and ?6 when written.
const char* kTargetColumns =
    "unique_id, exhibitor_key, name, target_id, kind, logo, asset_jpg, asset_android, asset_video";

}  // namespace

// One SQLite connection with its prepared statements.
class SqliteStore::Connection {
 public:
  // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking per connection, so a connection may serve
  // only one thread at a time. A Lease keeps to that by owning it while it is in use.
  explicit Connection(const std::filesystem::path& file) {
    int rc =
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open usually still yields a handle that carries the message. It is closed here
    // because the destructor does not run when a constructor throws.
    if (rc != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreError("cannot open SQLite database " + file.string() + ": " + why);
    }
    // Waits up to 10 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA journal_mode=WAL");
    // Unlike WAL mode, which the file remembers, this setting and the next belong to the
    // connection, so every new one sets them.
    exec("PRAGMA synchronous=NORMAL");
    // SQLite normally leaves foreign keys unchecked; the REFERENCES and ON DELETE CASCADE clauses
    // of the schema need this.
    exec("PRAGMA foreign_keys=ON");
  }
  ~Connection() {
    // sqlite3_close refuses to close a connection that still has statements, so they go first.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // The message is copied before SQLite's buffer is freed.
      std::string why = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw StoreError(std::string("SQLite: ") + why);
    }
  }

  // A cached prepared statement, reset and unbound when the guard ends.
  class Statement {
   public:
    // The connection owns the statement; the guard only borrows it and must end before the
    // connection goes back to the pool. Callers get this by declaring the Lease first.
    Statement(Connection& c, sqlite3_stmt* s) : c_(c), s_(s) {}
    ~Statement() {
      // The reset ends the read even when the caller stopped before the last row, as the find
      // methods do. It does not touch the bindings, which are cleared separately so that no value
      // carries over to the next use.
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& value) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of
      // Event::utcDay may be bound. Parameters count from 1, result columns from 0.
      check(sqlite3_bind_text(s_, index, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT));
      return *this;
    }
    // An absent value is stored as NULL and an empty string as empty text; optionalText keeps the
    // two apart when reading.
    Statement& bind(int index, const std::optional<std::string>& value) {
      if (value) return bind(index, *value);
      check(sqlite3_bind_null(s_, index));
      return *this;
    }
    Statement& bind(int index, std::int64_t value) {
      check(sqlite3_bind_int64(s_, index, value));
      return *this;
    }
    // True while rows come.
    bool step() {
      int rc = sqlite3_step(s_);
      if (rc == SQLITE_ROW) return true;
      if (rc == SQLITE_DONE) return false;
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(c_.db_));
    }
    // For statements whose rows do not matter: steps to the end and throws StoreError if a
    // constraint or a lock stops it.
    void run() {
      while (step()) {
      }
    }
    std::string text(int column) const {
      // The text is asked for before its length, because the call may convert the value and so
      // change its byte count. The bytes are copied since the pointer lasts only until the next
      // step or reset. NULL becomes an empty string.
      const unsigned char* p = sqlite3_column_text(s_, column);
      int n = sqlite3_column_bytes(s_, column);
      return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
               : std::string();
    }
    std::optional<std::string> optionalText(int column) const {
      if (sqlite3_column_type(s_, column) == SQLITE_NULL) return std::nullopt;
      return text(column);
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(s_, column); }

   private:
    void check(int rc) {
      if (rc != SQLITE_OK) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(c_.db_));
    }
    Connection& c_;
    sqlite3_stmt* s_;
  };

  // The cache is keyed by the exact SQL text, so values must be bound, not written into the text.
  // Two live guards for the same text would share one statement and disturb each other, which is
  // why loops declare the guard inside their body.
  Statement prepare(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
      }
      it = statements_.emplace(sql, statement).first;
    }
    return Statement(*this, it->second);
  }

  // Runs `work` inside BEGIN IMMEDIATE ... COMMIT; rolls back when it throws.
  template <typename Work>
  void transaction(Work&& work) {
    // IMMEDIATE takes the write lock at once, where the busy timeout can wait for it. A plain
    // BEGIN that reads first and writes later can fail as busy without waiting.
    exec("BEGIN IMMEDIATE");
    try {
      work();
      exec("COMMIT");
    } catch (...) {
      // The result is ignored because SQLite may already have rolled back by itself, and the
      // caller should see the first error. A failed COMMIT ends up here too.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  bool hasTable(const char* name) {
    auto s = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    s.bind(1, std::string(name));
    return s.step();
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

// A borrowed connection, given back to the pool at the end of the scope.
class SqliteStore::Lease {
 public:
  // If borrow throws, the destructor does not run, so nothing is given back.
  explicit Lease(SqliteStore& store) : store_(store), connection_(store.borrow()) {}
  ~Lease() { store_.giveBack(std::move(connection_)); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Connection* operator->() { return connection_.get(); }
  Connection& operator*() { return *connection_; }

 private:
  SqliteStore& store_;
  std::unique_ptr<Connection> connection_;
};

// The factory captures this and reads file_ through connect, so file_ must be declared, and
// thereby initialised, before pool_.
SqliteStore::SqliteStore(std::filesystem::path file, int poolSize)
    : file_(std::move(file)),
      pool_(std::make_unique<ConnectionPool<Connection>>(poolSize, [this] { return connect(); })) {
  pool_->adopt(connect());  // fails early when the file cannot be opened
}

// Defined here because the header only declares ConnectionPool and Connection, and the unique_ptr
// needs the full types to delete them.
SqliteStore::~SqliteStore() = default;

std::unique_ptr<SqliteStore::Connection> SqliteStore::connect() {
  return std::make_unique<Connection>(file_);
}

std::unique_ptr<SqliteStore::Connection> SqliteStore::borrow() {
  return pool_->borrow();
}

void SqliteStore::giveBack(std::unique_ptr<Connection> connection) {
  pool_->giveBack(std::move(connection));
}

std::string SqliteStore::description() const {
  return "SQLite database " + file_.string();
}

int SqliteStore::schemaVersion() {
  Lease c(*this);
  // Preparing the SELECT below would throw on a file without this table, so a database that was
  // never migrated is answered with 0.
  if (!c->hasTable("schema_version")) return 0;
  auto s = c->prepare("SELECT version FROM schema_version");
  return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

int SqliteStore::migrate() {
  // Writers wait for the mutex before borrowing, so a waiting writer does not keep a pooled
  // connection from the readers.
  std::lock_guard write(writeMutex_);
  Lease c(*this);
  int before = 0;
  // SQLite's schema changes are transactional, so a failing step undoes the earlier ones and the
  // version stays as it was.
  c->transaction([&] {
    c->exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    {
      auto s = c->prepare("SELECT version FROM schema_version");
      before = s.step() ? static_cast<int>(s.integer(0)) : 0;
    }
    if (before > kSchemaVersion) {
      throw StoreError("the database schema is version " + std::to_string(before) +
                       ", newer than this program's " + std::to_string(kSchemaVersion));
    }
    // From version 1, for example, entries 1 and 2 run and the row is updated to 3. From 0 all
    // three run and the row is inserted. At 3 nothing runs and the row is left alone.
    for (int v = before; v < kSchemaVersion; ++v) {
      for (const char* sql : kMigrations[static_cast<std::size_t>(v)]) c->exec(sql);
    }
    if (before == 0) {
      auto s = c->prepare("INSERT INTO schema_version (version) VALUES (?1)");
      s.bind(1, std::int64_t{kSchemaVersion}).run();
    } else if (before < kSchemaVersion) {
      auto s = c->prepare("UPDATE schema_version SET version = ?1");
      s.bind(1, std::int64_t{kSchemaVersion}).run();
    }
  });
  return before;
}

namespace {

// Every stored logo replaced inside the caller's transaction.
template <class C>
void writeLogos(C& c, const std::vector<StoredLogo>& logos) {
  // Two logos with the same unique id break the primary key, which throws and makes the caller's
  // transaction restore the deleted rows. targetName is not stored; loadLogos takes it from
  // targets.
  c.exec("DELETE FROM logo_features");
  for (const auto& logo : logos) {
    auto s = c.prepare(
        "INSERT INTO logo_features (unique_id, tracking_rating, features) VALUES (?1, ?2, ?3)");
    s.bind(1, logo.uniqueId).bind(2, std::int64_t{logo.trackingRating}).bind(3, logo.features);
    s.run();
  }
}

}  // namespace

void SqliteStore::replaceContent(const Content& content) {
  replace(content, nullptr);
}

void SqliteStore::importContent(const Content& content, const std::vector<StoredLogo>& logos) {
  replace(content, &logos);
}

// Serves both public methods: with null logos the stored ones stay untouched, even those whose
// target disappears, since logo_features has no foreign key. loadLogos leaves such rows out
// through its join.
void SqliteStore::replace(const Content& content, const std::vector<StoredLogo>* logos) {
  std::lock_guard write(writeMutex_);
  Lease c(*this);
  // The import's commit is made durable on disk, not only in the operating system.
  c->exec("PRAGMA synchronous=FULL");
  try {
    c->transaction([&] {
      c->exec(kBumpGeneration);
      // Targets and products refer to exhibitors, so they are deleted before them, and below the
      // exhibitors are inserted before both.
      for (const char* table : {"targets", "products", "exhibitors", "articles", "buttons"}) {
        c->exec((std::string("DELETE FROM ") + table).c_str());
      }
      // pos records the order of the input, which the tables do not otherwise keep; the loading
      // queries sort by it.
      std::int64_t pos = 0;
      for (const auto& e : content.exhibitors) {
        auto s = c->prepare(
            "INSERT INTO exhibitors (pos, exhibitor_key, name, stand) VALUES (?1, ?2, ?3, ?4)");
        s.bind(1, pos++).bind(2, e.key).bind(3, e.name).bind(4, e.stand).run();
      }
      // Targets and products share this counter across all exhibitors. With 2 targets and 3
      // products in the first exhibitor, its targets get 0 and 1, its products 2 to 4, and the
      // next exhibitor starts at 5. Each table has gaps, but its order holds.
      pos = 0;
      for (const auto& e : content.exhibitors) {
        for (const auto& t : e.targets) {
          auto s = c->prepare(std::string("INSERT INTO targets (pos, ") + kTargetColumns +
                              ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
          s.bind(1, pos++).bind(2, t.uniqueId).bind(3, e.key).bind(4, t.name);
          s.bind(5, t.targetId).bind(6, t.kind).bind(7, t.logo).bind(8, t.assetJpg);
          s.bind(9, t.assetAndroid).bind(10, t.assetVideo).run();
        }
        for (const auto& p : e.products) {
          auto s = c->prepare(
              "INSERT INTO products (pos, exhibitor_key, product_id, name, picture)"
              " VALUES (?1, ?2, ?3, ?4, ?5)");
          s.bind(1, pos++).bind(2, e.key).bind(3, p.id).bind(4, p.name).bind(5, p.picture).run();
        }
      }
      pos = 0;
      for (const auto& a : content.articles) {
        auto s = c->prepare(std::string("INSERT INTO articles (pos, ") + kArticleColumns +
                            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
                            " ?14, ?15)");
        s.bind(1, pos++).bind(2, a.barcode).bind(3, a.targetId).bind(4, a.name).bind(5, a.picture);
        // The six tables fill ?6 to ?11 and the four links ?12 to ?15, following kArticleColumns.
        for (int k = 0; k < 6; ++k) s.bind(6 + k, a.tables[static_cast<std::size_t>(k)]);
        for (int k = 0; k < 4; ++k) s.bind(12 + k, a.links[static_cast<std::size_t>(k)]);
        s.run();
      }
      pos = 0;
      for (const auto& b : content.buttons) {
        auto s = c->prepare("INSERT INTO buttons (pos, sprite, answer) VALUES (?1, ?2, ?3)");
        s.bind(1, pos++).bind(2, b.sprite).bind(3, b.answer).run();
      }
      if (logos) writeLogos(*c, *logos);
    });
  } catch (...) {
    // The connection returns to the pool, so the setting goes back to NORMAL on failure as well as
    // on success. SQLite does not allow changing it inside a transaction, hence the place outside.
    c->exec("PRAGMA synchronous=NORMAL");
    throw;
  }
  c->exec("PRAGMA synchronous=NORMAL");
}

namespace {

// Expects the columns of kTargetColumns from position 0, on a statement whose last step returned a
// row.
Target readTarget(const auto& s) {
  Target t;
  t.uniqueId = s.text(0);
  t.exhibitorKey = s.text(1);
  t.name = s.text(2);
  t.targetId = s.integer(3);
  t.kind = s.integer(4);
  t.logo = s.optionalText(5);
  t.assetJpg = s.optionalText(6);
  t.assetAndroid = s.optionalText(7);
  t.assetVideo = s.optionalText(8);
  return t;
}

Article readArticle(const auto& s) {
  Article a;
  a.barcode = s.text(0);
  a.targetId = s.integer(1);
  a.name = s.optionalText(2);
  a.picture = s.optionalText(3);
  // Tables start at column 4 and links at 10, two below their parameter numbers in the INSERT.
  for (int k = 0; k < 6; ++k) a.tables[static_cast<std::size_t>(k)] = s.optionalText(4 + k);
  for (int k = 0; k < 4; ++k) a.links[static_cast<std::size_t>(k)] = s.optionalText(10 + k);
  return a;
}

}  // namespace

Content SqliteStore::loadContent() {
  Lease c(*this);
  Content content;
  // One read transaction so the export is a consistent snapshot.
  c->exec("BEGIN");
  try {
    // Maps an exhibitor's key to its position in the vector. Positions stay valid while push_back
    // moves the elements; pointers would not.
    std::map<std::string, std::size_t> index;
    {
      auto s = c->prepare("SELECT exhibitor_key, name, stand FROM exhibitors ORDER BY pos");
      while (s.step()) {
        Exhibitor e;
        e.key = s.text(0);
        e.name = s.text(1);
        e.stand = s.optionalText(2);
        index[e.key] = content.exhibitors.size();
        content.exhibitors.push_back(std::move(e));
      }
    }
    {
      auto s = c->prepare(std::string("SELECT ") + kTargetColumns + " FROM targets ORDER BY pos");
      while (s.step()) {
        Target t = readTarget(s);
        // The foreign key means the exhibitor was read above in the same snapshot; a key without
        // one would make at() throw and end the load.
        content.exhibitors[index.at(t.exhibitorKey)].targets.push_back(std::move(t));
      }
    }
    {
      auto s =
          c->prepare("SELECT exhibitor_key, product_id, name, picture FROM products ORDER BY pos");
      while (s.step()) {
        Product p;
        p.id = s.text(1);
        p.name = s.text(2);
        p.picture = s.optionalText(3);
        content.exhibitors[index.at(s.text(0))].products.push_back(std::move(p));
      }
    }
    {
      auto s = c->prepare(std::string("SELECT ") + kArticleColumns + " FROM articles ORDER BY pos");
      while (s.step()) content.articles.push_back(readArticle(s));
    }
    {
      auto s = c->prepare("SELECT sprite, answer FROM buttons ORDER BY pos");
      while (s.step()) content.buttons.push_back(Button{s.text(0), s.optionalText(1)});
    }
    // The statement guards have all ended with their blocks, so no read is open when the
    // transaction closes.
    c->exec("COMMIT");
  } catch (...) {
    c->exec("ROLLBACK");
    throw;
  }
  return content;
}

std::optional<Target> SqliteStore::findTarget(const std::string& uniqueId) {
  Lease c(*this);
  auto s =
      c->prepare(std::string("SELECT ") + kTargetColumns + " FROM targets WHERE unique_id = ?1");
  s.bind(1, uniqueId);
  // unique_id is the primary key, so one step is enough. The Target is built from copies before
  // the guard resets the statement.
  if (!s.step()) return std::nullopt;
  return readTarget(s);
}

std::optional<Article> SqliteStore::findArticle(const std::string& barcode) {
  Lease c(*this);
  auto s =
      c->prepare(std::string("SELECT ") + kArticleColumns + " FROM articles WHERE barcode = ?1");
  s.bind(1, barcode);
  if (!s.step()) return std::nullopt;
  return readArticle(s);
}

std::optional<Button> SqliteStore::findButton(const std::string& sprite) {
  Lease c(*this);
  auto s = c->prepare("SELECT sprite, answer FROM buttons WHERE sprite = ?1");
  s.bind(1, sprite);
  if (!s.step()) return std::nullopt;
  return Button{s.text(0), s.optionalText(1)};
}

std::vector<Product> SqliteStore::findProducts(const std::string& exhibitorKey) {
  Lease c(*this);
  auto s = c->prepare(
      "SELECT product_id, name, picture FROM products WHERE exhibitor_key = ?1 ORDER BY pos");
  s.bind(1, exhibitorKey);
  std::vector<Product> products;
  while (s.step()) products.push_back(Product{s.text(0), s.text(1), s.optionalText(2)});
  return products;
}

void SqliteStore::record(const std::vector<Event>& events) {
  // An empty batch takes neither the lock nor a connection.
  if (events.empty()) return;
  std::lock_guard write(writeMutex_);
  Lease c(*this);
  c->transaction([&] {
    for (const auto& event : events) {
      const std::string kind = Event::kindName(event.kind);
      // The item and name of an unregistered post are dropped. The first post of a kind and day
      // inserts a counter of 1; later ones raise it and widen the time span, in whatever order
      // they come. Posts at 2000 and then 1500 ms leave count 2, first 1500 and last 2000.
      if (!event.known) {
        auto s = c->prepare(
            "INSERT INTO unknown_daily (kind, day, count, first_ms, last_ms)"
            " VALUES (?1, ?2, 1, ?3, ?3) ON CONFLICT (kind, day) DO UPDATE SET"
            " count = count + 1, first_ms = MIN(first_ms, excluded.first_ms),"
            " last_ms = MAX(last_ms, excluded.last_ms)");
        s.bind(1, kind).bind(2, Event::utcDay(event.atMs)).bind(3, event.atMs).run();
        continue;
      }
      auto s = c->prepare(
          "INSERT INTO events (kind, item, name, known, at_ms) VALUES (?1, ?2, ?3, 1, ?4)");
      s.bind(1, kind).bind(2, event.item).bind(3, Event::storedText(event.name));
      s.bind(4, event.atMs).run();
    }
  });
}

std::vector<StatRow> SqliteStore::stats() {
  Lease c(*this);
  // The first half gives one row per registered item, the second one row per kind and day of
  // unregistered posts. The literals 1 and 0 in column 4 mark the half. Sorting is by kind,
  // registered first, highest count first, then item and day. If an item was posted under several
  // names, MAX picks the last in text order, not the latest.
  auto s = c->prepare(
      "SELECT kind, item, MAX(name), 1, COUNT(*), MIN(at_ms), MAX(at_ms), '' FROM events"
      " GROUP BY kind, item UNION ALL"
      " SELECT kind, '', '', 0, count, first_ms, last_ms, day FROM unknown_daily"
      " ORDER BY 1, 4 DESC, 5 DESC, 2, 8");
  std::vector<StatRow> rows;
  while (s.step()) {
    const bool known = s.integer(3) != 0;
    // A counter row has no item, so its label is made from the day in column 7, which is empty for
    // registered items.
    rows.push_back(StatRow{s.text(0), known ? s.text(1) : Event::unregisteredItem(s.text(7)),
                           s.text(2), known, s.integer(4), s.integer(5), s.integer(6)});
  }
  return rows;
}

std::string SqliteStore::sessionKey(const std::string& candidate) {
  std::lock_guard write(writeMutex_);
  Lease c(*this);
  std::string key;
  c->transaction([&] {
    {
      // OR IGNORE leaves an existing key alone, and the SELECT returns whichever key is stored. If
      // A is already there, a caller offering B gets A. The immediate transaction keeps another
      // process from stepping in between.
      auto s = c->prepare("INSERT OR IGNORE INTO meta (name, value) VALUES ('session_key', ?1)");
      s.bind(1, candidate).run();
    }
    auto s = c->prepare("SELECT value FROM meta WHERE name = 'session_key'");
    if (!s.step()) throw StoreError("the session key could not be stored");
    key = s.text(0);
  });
  return key;
}

void SqliteStore::replaceLogos(const std::vector<StoredLogo>& logos) {
  std::lock_guard write(writeMutex_);
  Lease c(*this);
  c->transaction([&] {
    // Raised in the same transaction as the logos, so a reader that sees the new number also finds
    // the new logos.
    c->exec(kBumpGeneration);
    writeLogos(*c, logos);
  });
}

std::vector<StoredLogo> SqliteStore::loadLogos() {
  Lease c(*this);
  // The inner join drops logos whose target no longer exists and supplies the name and the import
  // order.
  auto s = c->prepare(
      "SELECT l.unique_id, l.tracking_rating, l.features, t.name FROM logo_features l"
      " JOIN targets t ON t.unique_id = l.unique_id ORDER BY t.pos");
  std::vector<StoredLogo> logos;
  while (s.step())
    logos.push_back(StoredLogo{s.text(0), static_cast<int>(s.integer(1)), s.text(2), s.text(3)});
  return logos;
}

std::int64_t SqliteStore::contentGeneration() {
  Lease c(*this);
  // value is a text column, so the number is cast. The row appears with the first replacement, as
  // 1, and the next makes it 2.
  auto s = c->prepare("SELECT CAST(value AS INTEGER) FROM meta WHERE name = 'content_generation'");
  return s.step() ? s.integer(0) : 0;
}

}  // namespace fairserver
