#pragma once
// A throwaway PostgreSQL server for the test program: started in a temporary folder on first use
// (as the postgres user when the tests run as root), reached over a Unix socket, stopped and
// removed when the program ends.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace servertest {

class PostgresCluster : public testing::Environment {
 public:
  static PostgresCluster& instance();

  // Starts the cluster on first call; false when it cannot run here (reason() says why).
  bool available();
  const std::string& reason() const { return reason_; }

  // A new, empty database; returns its libpq conninfo.
  std::string createDatabase();

  void TearDown() override;

 private:
  void start();

  std::once_flag started_;
  bool up_ = false;
  std::string reason_;
  std::string folder_;
  int databases_ = 0;
  std::mutex mutex_;
};

}  // namespace servertest
