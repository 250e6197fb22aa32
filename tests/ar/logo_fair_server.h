#pragma once
// A real fair-server in the test process on 127.0.0.1 (ephemeral port, SQLite in a temporary
// folder) whose content registers logos made in code (tests/server/recognition/logo_frames.h):
// target "logo-N" of kind 13 (content the app does not show) has logo picture logos/logo-N.png.
#include <memory>
#include <string>
#include <vector>

#include "server/fair_server.h"
#include "server/store.h"
#include "tests/support/temp_folder.h"

namespace artest {

class LogoFairServer {
 public:
  explicit LogoFairServer(const std::vector<int>& logos);
  ~LogoFairServer();

  std::string url(const std::string& path) const { return server_->httpUrl() + path; }
  // The picture file of logo `number` in the served content folder.
  std::filesystem::path picture(int number) const;

 private:
  testsupport::TempFolder folder_;
  std::unique_ptr<fairserver::Store> store_;
  std::unique_ptr<fairserver::FairServer> server_;
};

}  // namespace artest
