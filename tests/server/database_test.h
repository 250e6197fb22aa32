#pragma once
// Tests that run once on SQLite and once on PostgreSQL. The PostgreSQL run is skipped, with the
// reason, only where the throwaway cluster cannot start.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace servertest {

enum class Db { Sqlite, Postgres };

std::string dbLabel(const testing::TestParamInfo<Db>& info);

class DatabaseTest : public testing::TestWithParam<Db> {
 protected:
  void SetUp() override;

  // A fresh, empty database of the parameter's kind.
  std::string newDatabase();

  testsupport::TempFolder temp_;
  std::string db_;  // made by SetUp
};

#define FAIR_BOTH_DATABASES(Suite)                                                            \
  INSTANTIATE_TEST_SUITE_P(Databases, Suite,                                                  \
                           testing::Values(servertest::Db::Sqlite, servertest::Db::Postgres), \
                           servertest::dbLabel)

}  // namespace servertest
