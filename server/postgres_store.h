#pragma once
// The store for several server instances behind one address: PostgreSQL through libpqxx, with a
// bounded pool of connections. A connection that breaks is dropped and a new one is made on the
// next use.
#include <memory>
#include <string>

#include "server/store.h"

namespace fairserver {

class PostgresStore : public Store {
 public:
  PostgresStore(std::string connection, int poolSize);
  ~PostgresStore() override;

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

 private:
  void replace(const Content& content, const std::vector<StoredLogo>* logos);
  class Pool;
  template <typename Work>
  auto withConnection(Work&& work);

  std::unique_ptr<Pool> pool_;
  std::string description_;
};

}  // namespace fairserver
