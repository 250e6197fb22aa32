/*
 * Sets up a working fair server for a test: it writes one picture per logo number, describes each
 * as a target of a single exhibitor, fills a new database with them and starts the server on it.
 * The pictures are on disk before registerLogos is given their folder, and the store is filled
 * before the server is built on it. The constructor returns only when the recognition index is
 * ready, and throws if a logo draws a warning or the index takes too long.
 */
#include "tests/ar/logo_fair_server.h"

#include <fstream>
#include <stdexcept>
#include <thread>

#include "server/content_folder.h"
#include "server/logo_registry.h"
#include "tests/server/recognition/logo_frames.h"

namespace artest {

std::filesystem::path LogoFairServer::picture(int number) const {
  return folder_.path() / "content" / "logos" / ("logo-" + std::to_string(number) + ".png");
}

LogoFairServer::LogoFairServer(const std::vector<int>& logos) {
  fairserver::Content content;
  fairserver::Exhibitor exhibitor{"ex", "Exhibitor", std::nullopt, {}, {}};
  for (int number : logos) {
    const auto file = picture(number);
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the picture is completely
    // written before the logos are registered.
    std::ofstream(file, std::ios::binary) << logoframes::logoPng(number);
    fairserver::Target target;
    target.uniqueId = "logo-" + std::to_string(number);
    target.name = "Stand " + std::to_string(number);
    // Logo 7, for example, becomes uniqueId "logo-7", name "Stand 7" and targetId 107, with its
    // picture at logos/logo-7.png relative to the content folder.
    target.targetId = 100 + number;
    target.kind = 13;
    target.logo = "logos/" + file.filename().string();
    exhibitor.targets.push_back(target);
  }
  content.exhibitors.push_back(exhibitor);

  fairserver::Settings settings;
  settings.address = "127.0.0.1";
  // Port 0 lets the system pick a free port, so servers in parallel test runs do not collide;
  // url() asks the running server for its address.
  settings.port = 0;
  settings.tlsPort = 0;
  settings.db = "sqlite:" + (folder_.path() / "fair.db").string();
  settings.content = folder_.path() / "content";
  settings.logRequests = false;
  store_ = fairserver::Store::open(settings.db, settings.limits.dbPool);
  store_->migrate();
  store_->replaceContent(content);
  std::vector<std::string> warnings;
  store_->replaceLogos(
      fairserver::registerLogos(content, fairserver::ContentFolder(settings.content), warnings));
  if (!warnings.empty()) throw std::runtime_error("logo registration: " + warnings.front());
  server_ = std::make_unique<fairserver::FairServer>(settings, *store_);
  server_->start();
  // The server builds its logos' index off its serving threads: the tests start once it is in.
  for (int waited = 0; !server_->recognitionReady(); ++waited) {
    // 2000 waits of 5 ms make the 10 s.
    if (waited == 2000) throw std::runtime_error("the server's logo index was not ready in 10 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

LogoFairServer::~LogoFairServer() {
  // Stops the server while its store and folder still exist; the members then go in reverse order:
  // server, store, folder.
  server_->stop();
}

}  // namespace artest
