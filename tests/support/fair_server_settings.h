#pragma once
// The settings of a fair server a test runs in its own folder: loopback only, ports chosen by the
// system, an SQLite database and a content folder in `folder`, no request log.
#include <filesystem>

#include "server/settings.h"

namespace testsupport {

inline fairserver::Settings loopbackFairSettings(const std::filesystem::path& folder) {
  fairserver::Settings settings;
  settings.address = "127.0.0.1";
  settings.port = 0;
  settings.tlsPort = 0;
  settings.db = "sqlite:" + (folder / "fair.db").string();
  settings.content = folder / "content";
  settings.logRequests = false;
  return settings;
}

}  // namespace testsupport
