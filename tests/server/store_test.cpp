// Storage on both databases: imports are all or nothing, content and statistics survive
// restarts and re-imports, the schema is versioned.
#include "server/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "server/content_file.h"
#include "tests/server/database_test.h"
#include "tests/server/http_client.h"
#include "tests/server/running_server.h"
#include "tests/server/test_content.h"

namespace servertest {
namespace {

using fairserver::ContentFile;
using fairserver::Event;
using fairserver::Store;

// Tests open several stores on the same db_ to stand for a second instance or a restart; what the
// second one sees must therefore have come through the database.
class StoreTest : public DatabaseTest {
 protected:
  // Gives a store whose schema is ready for use. Tests about versions and upgrades call
  // Store::open directly, because there the migration is the step under test.
  std::unique_ptr<Store> open() {
    auto store = Store::open(db_, 4);
    store->migrate();
    return store;
  }
  // Statements run outside the store, as an older program or an administrator would.
  void exec(const std::vector<std::string>& statements) {
    if (GetParam() == Db::Sqlite) {
      sqlite3* db = nullptr;
      // Cuts off "sqlite:", which is 7 characters, since sqlite3_open takes a plain path here. A
      // failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_EQ(sqlite3_open(db_.substr(7).c_str(), &db), SQLITE_OK);
      for (const auto& sql : statements) {
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
      }
      sqlite3_close(db);
    } else {
      pqxx::connection c(db_);
      // The statements take effect together at commit; if one throws, the transaction is rolled
      // back. On the SQLite side each statement commits by itself.
      pqxx::work w(c);
      for (const auto& sql : statements) w.exec(sql);
      w.commit();
    }
  }
};

TEST_P(StoreTest, FailedImportChangesNothing) {
  auto store = open();
  const auto original = ContentFile::parse(TestContent::importJson());
  store->replaceContent(original);
  // Recorded before the failing import, so that the check on stats() below covers statistics as
  // well as content.
  store->record(Event{Event::Kind::Target, TestContent::kImageTarget, "x", true, 1000});

  // Passes the file checks, breaks in the database half-way (a TargetId taken twice).
  auto broken = original;
  // The rename is valid and would show up in loadContent() if any part of the import were kept.
  broken.exhibitors[0].name = "Renamed";
  broken.articles.push_back(broken.articles[0]);
  // A barcode of its own leaves the repeated TargetId as the only clash.
  broken.articles.back().barcode = "999";
  EXPECT_THROW(store->replaceContent(broken), fairserver::StoreError);

  EXPECT_EQ(store->loadContent(), original);
  ASSERT_EQ(store->stats().size(), 1u);
  EXPECT_TRUE(store->findTarget(TestContent::kImageTarget).has_value());
}

TEST_P(StoreTest, ImportReplacesContentAndKeepsStatistics) {
  auto store = open();
  store->replaceContent(ContentFile::parse(TestContent::importJson()));
  store->record(Event{Event::Kind::Barcode, TestContent::kFullArticle, "Galletas María", true, 5});
  // The bulk content has none of the earlier items, so the lookups below must come back empty: an
  // import replaces, it does not merge.
  store->replaceContent(ContentFile::parse(TestContent::bulkJson(3)));
  EXPECT_FALSE(store->findTarget(TestContent::kImageTarget).has_value());
  EXPECT_FALSE(store->findArticle(TestContent::kFullArticle).has_value());
  EXPECT_FALSE(store->findButton("Logo1").has_value());
  auto bulk = store->findTarget("bulk-2");
  ASSERT_TRUE(bulk.has_value());
  EXPECT_EQ(bulk->targetId, 1002);
  EXPECT_EQ(bulk->exhibitorKey, "bulk");
  auto rows = store->stats();
  ASSERT_EQ(rows.size(), 1u);
  // The row still names an article that is no longer in the content, so statistics must not depend
  // on the item being there.
  EXPECT_EQ(rows[0].item, TestContent::kFullArticle);
  EXPECT_EQ(rows[0].firstMs, 5);
}

TEST_P(StoreTest, RestartKeepsContentStatisticsAndSessions) {
  TestContent content(temp_.path() / "content");
  auto settings = RunningServer::settings(db_, content.folder());
  HttpClient phone;
  {
    // The inner scope ends the first server before the second opens the same database, which makes
    // this a restart and not two instances side by side.
    RunningServer first(settings);
    first.store().replaceContent(ContentFile::parse(TestContent::importJson()));
    ASSERT_EQ(phone
                  .postForm(first.url("/target/submit"),
                            {{"id", TestContent::kVideoTarget}, {"name", "cine"}})
                  .status,
              200);
    phone.postForm(first.url("/recibir.php"), {{"id", "idLogo1"}, {"name", "nameLogo1"}});
  }
  // Drops the connection to the server that is gone. The cookies must stay, as the reads below
  // depend on them.
  phone.disconnect();
  RunningServer second(settings);
  // The session key lives in the database, so a phone's cookie outlives the restart.
  auto record = nlohmann::json::parse(phone.get(second.url("/record")).body);
  EXPECT_EQ(record["data"]["TargetId"], 103);
  EXPECT_EQ(phone.get(second.url("/mandar.php")).body, "Gracias por su visita");
  // One row for the target and one for the button, both posted before the restart.
  EXPECT_EQ(second.store().stats().size(), 2u);
  EXPECT_EQ(second.store().loadContent(), ContentFile::parse(TestContent::importJson()));
}

TEST_P(StoreTest, SchemaIsVersionedAndMigrationIsIdempotent) {
  auto store = Store::open(db_, 2);
  EXPECT_EQ(store->schemaVersion(), 0);
  // migrate() returns the version it found, not the one it reached: 0 on a new database, then
  // kSchemaVersion on the second call, when there is nothing left to do.
  EXPECT_EQ(store->migrate(), 0);
  EXPECT_EQ(store->schemaVersion(), Store::kSchemaVersion);
  EXPECT_EQ(store->migrate(), Store::kSchemaVersion);
  EXPECT_EQ(store->loadContent(), fairserver::Content{});
}

TEST_P(StoreTest, NewerSchemaIsRefused) {
  // Only the migration is wanted. The returned store is destroyed at once, so it is closed before
  // the version is changed from outside.
  open();
  exec({"UPDATE schema_version SET version = 99"});
  auto store = Store::open(db_, 1);
  try {
    store->migrate();
    FAIL() << "a newer schema was accepted";
  } catch (const fairserver::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("newer than this program"), std::string::npos);
  }
}

TEST_P(StoreTest, SessionKeyIsMadeOnceAndShared) {
  auto a = open();
  // Opened without migrating: the schema that a has just set up in the same database is enough.
  auto b = Store::open(db_, 1);
  const std::string key = a->sessionKey("first-candidate-key");
  EXPECT_EQ(key, "first-candidate-key");
  // The argument is only a proposal for when no key is stored yet. Here b offers its own and must
  // get a's back, or the two would not accept each other's cookies.
  EXPECT_EQ(b->sessionKey("second-candidate-key"), key);
}

TEST_P(StoreTest, UnregisteredPostsAreOneCounterPerKindAndDay) {
  auto store = open();
  store->replaceContent(ContentFile::parse(TestContent::importJson()));
  const std::int64_t day1 = 1766534400000;  // 2025-12-24 00:00 UTC
  // 86400000 ms is one day, so this is the next midnight UTC.
  const std::int64_t day2 = day1 + 86400000;
  std::vector<Event> posts;
  // The ids all differ, so one row per id would give 3000 rows. The times run from day1 to day1 +
  // 2999 ms, well inside one day, and must end up in a single counter with those two as first and
  // last.
  for (int i = 0; i < 3000; ++i) {
    posts.push_back(Event{Event::Kind::Target, "made-up-" + std::to_string(i),
                          std::string(900, 'n'), false, day1 + i});
  }
  // Same day as the next post but another kind, so the two need separate counters.
  posts.push_back(Event{Event::Kind::Target, "made-up", "", false, day2 + 5});
  posts.push_back(Event{Event::Kind::Barcode, "000", "", false, day2 + 7});
  // A registered target keeps its own row; its posted name is capped (at a character).
  posts.push_back(Event{Event::Kind::Target, TestContent::kImageTarget,
                        std::string(300, 'a') + "\xC3\xB1" + std::string(300, 'b'), true, day1});
  // All 3003 posts go in as one batch, so the store has to fold repeats within a call too.
  store->record(posts);

  auto rows = store->stats();
  // One barcode counter, one registered target and two daily target counters. Rows are grouped by
  // kind, with the registered target ahead of the counters and the counters in date order, not by
  // time of last post.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].kind, "barcode");
  EXPECT_EQ(rows[0].item, Event::unregisteredItem("2025-12-25"));
  EXPECT_EQ(rows[1].item, TestContent::kImageTarget);
  // The cap counts bytes: the posted name has 602 of them, with a two-byte character at offsets
  // 300 and 301.
  EXPECT_EQ(rows[1].name.size(), Event::kMaxStoredText);
  EXPECT_EQ(rows[2].item, Event::unregisteredItem("2025-12-24"));
  EXPECT_EQ(rows[2].count, 3000);
  EXPECT_EQ(rows[2].firstMs, day1);
  EXPECT_EQ(rows[2].lastMs, day1 + 2999);
  EXPECT_FALSE(rows[2].known);
  EXPECT_EQ(rows[3].item, Event::unregisteredItem("2025-12-25"));
  EXPECT_EQ(rows[3].count, 1);
}

TEST_P(StoreTest, UpgradeFoldsStoredUnregisteredPostsIntoDailyCounters) {
  // Builds the current schema first; the statements below then take it back to version 1 by
  // dropping two tables and resetting the number.
  open();
  // The previous schema kept one row per post, registered or not.
  exec({"DROP TABLE unknown_daily", "DROP TABLE logo_features",
        "UPDATE schema_version SET version = 1",
        "INSERT INTO events (kind, item, name, known, at_ms) VALUES"
        " ('target', 'x1', 'a', 0, 1766534400000), ('target', 'x2', 'b', 0, 1766534400900),"
        " ('target', 'tgt', 'c', 1, 1766534400500), ('button', 'Nope', 'Nope', 0, 1766620800000)"});
  auto store = Store::open(db_, 1);
  // Returns the old version, which shows that the upgrade really started from 1.
  EXPECT_EQ(store->migrate(), 1);
  auto rows = store->stats();
  // Four events become three rows: x1 and x2 fall on the same day and merge, while the button post
  // is exactly at the next midnight and gets its own counter. No content was imported here, so it
  // is the stored known flag that lets 'tgt' keep its row.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].item, Event::unregisteredItem("2025-12-25"));
  EXPECT_EQ(rows[0].kind, "button");
  EXPECT_EQ(rows[1].item, "tgt");
  EXPECT_EQ(rows[2].item, Event::unregisteredItem("2025-12-24"));
  EXPECT_EQ(rows[2].count, 2);
  // The merged counter keeps the earliest and latest time of the rows it replaces, 900 ms apart.
  EXPECT_EQ(rows[2].firstMs, 1766534400000);
  EXPECT_EQ(rows[2].lastMs, 1766534400900);
}

TEST_P(StoreTest, LogosAreReplacedTogetherAndLoadOnlyForTargetsThatExist) {
  auto store = open();
  store->replaceContent(ContentFile::parse(TestContent::importJson()));
  const std::string features(3000, 'A');  // feature text of a realistic length
  // Passed with the video target first, although loading gives the image target first. The added
  // "B" shows that each feature text stays with its own id.
  store->replaceLogos({{TestContent::kVideoTarget, 2, features, ""},
                       {TestContent::kImageTarget, 5, features + "B", ""},
                       {"tgt-gone-0009", 4, features, ""}});
  // Read through a second store, so the logos must come from the database and not from the memory
  // of the one that wrote them.
  auto logos = Store::open(db_, 1)->loadLogos();
  ASSERT_EQ(logos.size(), 2u);  // in the targets' order; the one without a target is left out
  EXPECT_EQ(logos[0].uniqueId, TestContent::kImageTarget);
  EXPECT_EQ(logos[0].trackingRating, 5);
  EXPECT_EQ(logos[0].features, features + "B");
  EXPECT_FALSE(logos[0].targetName.empty());
  EXPECT_EQ(logos[1].uniqueId, TestContent::kVideoTarget);

  // A failing replacement keeps what was there: the same id twice breaks the second insert.
  EXPECT_THROW(store->replaceLogos({{TestContent::kModelTarget, 1, features, ""},
                                    {TestContent::kModelTarget, 1, features, ""}}),
               fairserver::StoreError);
  // Both earlier logos are still there, so removing the old set is undone together with the failed
  // insert.
  EXPECT_EQ(store->loadLogos().size(), 2u);
  // An empty list is a valid replacement and clears all logos.
  store->replaceLogos({});
  EXPECT_TRUE(store->loadLogos().empty());
}

TEST_P(StoreTest, AnImportWritesContentAndLogosTogetherOrNeither) {
  auto store = open();
  const auto original = ContentFile::parse(TestContent::importJson());
  const std::string features(3000, 'A');
  store->importContent(original, {{TestContent::kImageTarget, 5, features, ""}});
  // Taken after a successful import, as the baseline for both the failing and the succeeding
  // imports below.
  const auto generation = store->contentGeneration();
  ASSERT_EQ(store->loadLogos().size(), 1u);

  // The content breaks half-way (a TargetId taken twice): the new logos are not kept either.
  auto broken = original;
  broken.articles.push_back(broken.articles[0]);
  broken.articles.back().barcode = "999";
  // The logo passed here is valid by itself; only the content can make this import fail.
  EXPECT_THROW(store->importContent(broken, {{TestContent::kVideoTarget, 2, features, ""}}),
               fairserver::StoreError);
  EXPECT_EQ(store->loadContent(), original);
  auto logos = store->loadLogos();
  ASSERT_EQ(logos.size(), 1u);
  EXPECT_EQ(logos[0].uniqueId, TestContent::kImageTarget);
  // A failed import changed nothing, so the generation must not move either.
  EXPECT_EQ(store->contentGeneration(), generation);

  // Logos that break the insert keep the old content too.
  auto renamed = original;
  renamed.exhibitors[0].name = "Renamed";
  // Now the content is valid and the logos clash. The same content goes in further down with a
  // single logo, which proves that it was not the cause.
  EXPECT_THROW(store->importContent(renamed, {{TestContent::kVideoTarget, 2, features, ""},
                                              {TestContent::kVideoTarget, 2, features, ""}}),
               fairserver::StoreError);
  EXPECT_EQ(store->loadContent(), original);
  EXPECT_EQ(store->loadLogos().size(), 1u);

  store->importContent(renamed, {{TestContent::kVideoTarget, 2, features, ""}});
  EXPECT_EQ(store->loadContent(), renamed);
  ASSERT_EQ(store->loadLogos().size(), 1u);
  EXPECT_EQ(store->loadLogos()[0].uniqueId, TestContent::kVideoTarget);
  // Asks only that the generation grows, not by how much.
  EXPECT_GT(store->contentGeneration(), generation);
}

FAIR_BOTH_DATABASES(StoreTest);

TEST(StoreOpenTest, DatabaseSpecsPickTheBackend) {
  testsupport::TempFolder temp;
  // The prefix is optional: this spec and the bare path below both lead to SQLite.
  auto sqlite = Store::open("sqlite:" + (temp.path() / "a.db").string(), 1);
  EXPECT_NE(sqlite->description().find("SQLite"), std::string::npos);
  auto plain = Store::open((temp.path() / "b.db").string(), 1);
  EXPECT_NE(plain->description().find("SQLite"), std::string::npos);
  EXPECT_THROW(Store::open("sqlite:", 1), fairserver::StoreError);
  // SQLite creates a missing file but not missing folders. The error has to come from open()
  // itself, not from the first query.
  EXPECT_THROW(Store::open("sqlite:" + (temp.path() / "no/such/dir/c.db").string(), 1),
               fairserver::StoreError);
  // A PostgreSQL address that nothing answers: a clear error, no password in it.
  try {
    // A host that starts with a slash is taken as a folder of Unix sockets. The temporary folder
    // has none, so the attempt fails without touching the network.
    Store::open("host=" + temp.str() + " dbname=x user=u password=hunter2", 1);
    FAIL() << "connected to nothing";
  } catch (const fairserver::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot connect to PostgreSQL"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
  }
}

}  // namespace
}  // namespace servertest
