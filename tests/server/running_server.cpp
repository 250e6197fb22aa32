/*
 * Brings up a whole server for one test: the constructor opens and migrates the store, then starts
 * a server over it, and the destructor stops it.
 */
#include "tests/server/running_server.h"

namespace servertest {

fairserver::Settings RunningServer::settings(const std::string& db,
                                             const std::filesystem::path& content) {
  fairserver::Settings s;
  s.address = "127.0.0.1";
  // Port 0 lets the system pick a free port, so instances can run side by side.
  s.port = 0;
  s.tlsPort = 0;
  s.db = db;
  s.content = content;
  s.logRequests = false;
  s.limits.threads = 16;
  s.limits.readTimeoutMs = 2000;
  s.limits.writeTimeoutMs = 2000;
  s.limits.requestTimeoutMs = 5000;
  s.limits.keepAliveTimeoutMs = 2000;
  s.limits.shutdownGraceMs = 3000;
  return s;
}

RunningServer::RunningServer(const fairserver::Settings& settings) {
  store_ = fairserver::Store::open(settings.db, settings.limits.dbPool);
  store_->migrate();
  // Declared after store_, server_ is destroyed first, while the store is still alive.
  server_ = std::make_unique<fairserver::FairServer>(settings, *store_);
  server_->start();
}

RunningServer::~RunningServer() {
  stop();
}

void RunningServer::stop() {
  if (server_) server_->stop();
}

std::string RunningServer::url(const std::string& path) const {
  return server_->httpUrl() + path;
}

std::string RunningServer::tlsUrl(const std::string& path) const {
  return server_->httpsUrl() + path;
}

}  // namespace servertest
