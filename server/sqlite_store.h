#pragma once
// The default store: one SQLite file in WAL mode, created on first use. Reads run in parallel on
// pooled connections; writes of this process are serialised by a mutex so they never spin on
// SQLite's busy handler, and other processes on the same file wait through the busy timeout.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "server/store.h"

struct sqlite3;

namespace fairserver {

template <class Connection>
class ConnectionPool;

class SqliteStore : public Store {
 public:
  SqliteStore(std::filesystem::path file, int poolSize);
  ~SqliteStore() override;

  int migrate() override;
  int schemaVersion() override;
  void replaceContent(const Content& content) override;
  Content loadContent() override;
  std::optional<Target> findTarget(const std::string& uniqueId) override;
  std::optional<Article> findArticle(const std::string& barcode) override;
  std::optional<Button> findButton(const std::string& sprite) override;
  std::vector<Product> findProducts(const std::string& exhibitorKey) override;
  void record(const std::vector<Event>& events) override;
  using Store::record;
  std::vector<StatRow> stats() override;
  std::string sessionKey(const std::string& candidate) override;
  void replaceLogos(const std::vector<StoredLogo>& logos) override;
  void importContent(const Content& content, const std::vector<StoredLogo>& logos) override;
  std::vector<StoredLogo> loadLogos() override;
  std::int64_t contentGeneration() override;
  std::string description() const override;

  class Connection;

 private:
  void replace(const Content& content, const std::vector<StoredLogo>* logos);
  class Lease;
  std::unique_ptr<Connection> connect();
  std::unique_ptr<Connection> borrow();
  void giveBack(std::unique_ptr<Connection> connection);

  std::filesystem::path file_;
  std::unique_ptr<ConnectionPool<Connection>> pool_;
  std::mutex writeMutex_;
};

}  // namespace fairserver
