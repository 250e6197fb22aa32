#pragma once
// A fair-server running in the test process on 127.0.0.1 with ephemeral ports, over its own
// store opened from a database spec.
#include <memory>
#include <string>

#include "server/fair_server.h"
#include "server/settings.h"
#include "server/store.h"

namespace servertest {

class RunningServer {
 public:
  // Settings for tests: ephemeral ports, no request log, short time-outs.
  static fairserver::Settings settings(const std::string& db, const std::filesystem::path& content);

  explicit RunningServer(const fairserver::Settings& settings);
  ~RunningServer();

  std::string url(const std::string& path) const;
  std::string tlsUrl(const std::string& path) const;
  fairserver::Store& store() { return *store_; }
  fairserver::FairServer& server() { return *server_; }
  void stop();

 private:
  std::unique_ptr<fairserver::Store> store_;
  std::unique_ptr<fairserver::FairServer> server_;
};

}  // namespace servertest
