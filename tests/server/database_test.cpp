/*
 * Gives each test its own database: SetUp stores in db_ what newDatabase returns, a numbered
 * SQLite file in the temporary folder or a database created in the PostgreSQL cluster, and skips
 * the test when that cluster is unavailable.
 */
#include "tests/server/database_test.h"

#include "tests/server/postgres_cluster.h"

namespace servertest {

std::string dbLabel(const testing::TestParamInfo<Db>& info) {
  return info.param == Db::Sqlite ? "SQLite" : "PostgreSQL";
}

void DatabaseTest::SetUp() {
  if (GetParam() == Db::Postgres && !PostgresCluster::instance().available()) {
    GTEST_SKIP() << "PostgreSQL cannot run here: " << PostgresCluster::instance().reason();
  }
  db_ = newDatabase();
}

std::string DatabaseTest::newDatabase() {
  static int counter = 0;
  if (GetParam() == Db::Sqlite) {
    return "sqlite:" + (temp_.path() / ("fair" + std::to_string(++counter) + ".db")).string();
  }
  return PostgresCluster::instance().createDatabase();
}

}  // namespace servertest
