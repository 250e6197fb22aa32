/*
 * Runs one private PostgreSQL server for the whole test program and hands out databases on it. The
 * first available() call does the setup in start(), and later calls repeat its result. Call
 * available() and get true before createDatabase(), which connects through the folder that start()
 * made. gtest calls TearDown() after the tests to stop the server and delete that folder.
 */
#include "tests/server/postgres_cluster.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pqxx/pqxx>
#include <sstream>

namespace servertest {
namespace {

const char* kBin = "/usr/lib/postgresql/15/bin";

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Initialised before main() runs, so the environment is registered before gtest starts the tests.
PostgresCluster* const gCluster = [] {
  auto* cluster = new PostgresCluster;
  testing::AddGlobalTestEnvironment(cluster);  // gtest owns and deletes it
  return cluster;
}();

}  // namespace

PostgresCluster& PostgresCluster::instance() {
  return *gCluster;
}

bool PostgresCluster::available() {
  // A failed start is not retried: up_ stays false and reason_ keeps the explanation.
  std::call_once(started_, [this] { start(); });
  return up_;
}

void PostgresCluster::start() {
  if (!std::filesystem::exists(std::string(kBin) + "/initdb")) {
    reason_ = "PostgreSQL 15 is not installed (Debian package postgresql-15)";
    return;
  }
  std::string prefix;
  const bool root = ::geteuid() == 0;
  if (root) {
    passwd* pg = ::getpwnam("postgres");
    if (pg == nullptr) {
      reason_ = "running as root and there is no postgres user to run the server";
      return;
    }
    // initdb and the server refuse to run as root, so the commands are run as postgres.
    prefix = "runuser -u postgres -- ";
  }
  char pattern[] = "/tmp/fair-pg.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    reason_ = "cannot make a temporary folder for PostgreSQL";
    return;
  }
  folder_ = pattern;
  // mkdtemp() makes a folder only its owner can enter, here root, so postgres must be given it.
  if (root) {
    passwd* pg = ::getpwnam("postgres");
    if (::chown(folder_.c_str(), pg->pw_uid, pg->pw_gid) != 0) {
      reason_ = "cannot hand the temporary folder to the postgres user";
      return;
    }
  }
  std::string initdb = prefix + kBin + "/initdb -D " + folder_ + "/data -A trust -U test -E UTF8" +
                       " --no-sync > " + folder_ + "/initdb.log 2>&1";
  if (std::system(initdb.c_str()) != 0) {
    reason_ = "initdb failed: " + readFile(folder_ + "/initdb.log");
    return;
  }
  // -w waits until the server is ready, and -k puts its socket in folder_, which createDatabase()
  // passes as host.
  std::string start = prefix + kBin + "/pg_ctl -D " + folder_ + "/data -l " + folder_ +
                      "/server.log -w -o \"-k " + folder_ +
                      " -c listen_addresses='' -F -c max_connections=200\" start > " + folder_ +
                      "/pg_ctl.log 2>&1";
  if (std::system(start.c_str()) != 0) {
    reason_ = "the PostgreSQL server did not start: " + readFile(folder_ + "/server.log");
    return;
  }
  up_ = true;
}

std::string PostgresCluster::createDatabase() {
  // Keeps names unique (fair1, fair2, ...) and creation one at a time across threads.
  std::lock_guard lock(mutex_);
  std::string name = "fair" + std::to_string(++databases_);
  pqxx::connection admin("host=" + folder_ + " user=test dbname=postgres");
  // CREATE DATABASE cannot run inside a transaction block.
  pqxx::nontransaction n(admin);
  n.exec("CREATE DATABASE " + name);
  return "host=" + folder_ + " user=test dbname=" + name;
}

void PostgresCluster::TearDown() {
  // Empty when no folder was made. After a failed initdb or start the folder exists with up_
  // false, so it is just removed.
  if (folder_.empty()) return;
  if (up_) {
    std::string prefix = ::geteuid() == 0 ? "runuser -u postgres -- " : "";
    std::string stop = prefix + kBin + "/pg_ctl -D " + folder_ + "/data -m immediate -w stop > " +
                       folder_ + "/stop.log 2>&1";
    int ignored = std::system(stop.c_str());
    (void)ignored;
    up_ = false;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
  folder_.clear();
}

}  // namespace servertest
