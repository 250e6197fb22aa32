// fair-server: the fair's web server and its organiser's tools.
//   fair-server [options] [serve]        serve the exchanges and files (the default)
//   fair-server [options] import FILE    replace the content with FILE (one transaction)
//   fair-server [options] export [FILE]  write the content in the import format (stdout: -)
//   fair-server [options] stats          print scans, lookups and clicks
//   fair-server [options] migrate        create or upgrade the database schema
#include <pthread.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "server/content_file.h"
#include "server/content_folder.h"
#include "server/fair_server.h"
#include "server/logo_registry.h"
#include "server/settings.h"
#include "server/stats_report.h"
#include "server/store.h"

namespace {

using fairserver::Settings;

// Returns the exit status, so a caller can report and leave in one statement.
int fail(const std::string& message) {
  std::cerr << "fair-server: " << message << "\n";
  return 1;
}

// Every command that needs the database comes through here, so export and stats also create or
// upgrade the schema. migrate() returns the version it found: 0 means a new database, a lower one
// an upgrade, and the current one prints nothing. The notices go to standard error, which keeps an
// export written to standard output free of them.
std::unique_ptr<fairserver::Store> openStore(const Settings& settings) {
  auto store = fairserver::Store::open(settings.db, settings.limits.dbPool);
  int before = store->migrate();
  if (before == 0) {
    std::cerr << "fair-server: created the database schema (version "
              << fairserver::Store::kSchemaVersion << ") in " << store->description() << "\n";
  } else if (before < fairserver::Store::kSchemaVersion) {
    std::cerr << "fair-server: upgraded " << store->description() << " from schema version "
              << before << " to " << fairserver::Store::kSchemaVersion << "\n";
  }
  return store;
}

int serve(const Settings& settings) {
  // Signals are taken by sigwait below; every thread made from here on blocks them.
  sigset_t signals;
  // The mask must be set before the store and the server can create threads, since a thread
  // inherits it from its creator. A single thread left with these signals unblocked could receive
  // one, and the default action would end the process without server.stop().
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto store = openStore(settings);
  // Declared after the store it refers to, so it is destroyed first, also when an exception leaves
  // this function.
  fairserver::FairServer server(settings, *store);
  server.start();
  // Printed after start() has returned; an exception from it reaches main before any address is
  // announced.
  std::cout << "fair-server: serving " << server.httpUrl();
  if (!server.httpsUrl().empty()) std::cout << " and " << server.httpsUrl();
  std::cout << "\nfair-server: records name files as " << server.publicBase() << "/files/...\n";
  std::cout << "fair-server: content folder " << settings.content.string() << ", "
            << store->description() << "\n";
  if (!server.tlsCertFile().empty()) {
    std::cout << "fair-server: HTTPS certificate " << server.tlsCertFile().string() << "\n";
  }
  // Flushed because the main thread now sleeps in sigwait, and output to a pipe or file would
  // otherwise stay in the buffer.
  std::cout << "fair-server: press Ctrl+C to stop\n" << std::flush;

  int received = 0;
  // A signal that came during the start is still pending, as it was blocked, and is taken here at
  // once.
  sigwait(&signals, &received);
  std::cout << "fair-server: stopping (" << (received == SIGINT ? "SIGINT" : "SIGTERM")
            << "), finishing requests in flight\n"
            << std::flush;
  server.stop();
  std::cout << "fair-server: stopped\n" << std::flush;
  return 0;
}

// Works in an order that leaves the database alone as long as possible: read and parse the file,
// compute the logo features, and only then open the store and replace the content. A file that
// does not parse ends before the store is opened.
int import(const Settings& settings, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot read " + file);
  std::stringstream text;
  text << in.rdbuf();
  fairserver::Content content;
  // Only content problems are listed here, one per line; other exceptions go on to main.
  try {
    content = fairserver::ContentFile::parse(text.str());
  } catch (const fairserver::ContentError& e) {
    std::cerr << "fair-server: " << file << " was not imported, nothing changed:\n";
    for (const auto& p : e.problems()) std::cerr << "  " << p << "\n";
    return 1;
  }
  std::error_code ec;
  std::vector<fairserver::StoredLogo> logos;
  // With the error code, a missing or unreadable folder gives false instead of an exception. The
  // import then goes on with an empty list of logos.
  if (std::filesystem::is_directory(settings.content, ec)) {
    fairserver::ContentFolder folder(settings.content);
    // Missing files and unusable logos are warnings only; the content is imported all the same.
    for (const auto& missing : fairserver::ContentFile::missingFiles(content, folder)) {
      std::cerr << "fair-server: warning: no such file in the content folder: " << missing << "\n";
    }
    std::vector<std::string> warnings;
    logos = fairserver::registerLogos(content, folder, warnings);
    for (const auto& w : warnings) std::cerr << "fair-server: warning: " << w << "\n";
  } else {
    std::cerr << "fair-server: warning: content folder " << settings.content.string()
              << " does not exist; files were not checked\n";
  }
  auto store = openStore(settings);
  store->importContent(content, logos);
  // Targets and products sit inside their exhibitors, so they are summed: two exhibitors with 3
  // and 2 targets are reported as 5.
  std::size_t targets = 0, products = 0;
  for (const auto& e : content.exhibitors) {
    targets += e.targets.size();
    products += e.products.size();
  }
  std::cout << "fair-server: imported " << content.exhibitors.size() << " exhibitors, " << targets
            << " targets, " << products << " products, " << content.articles.size() << " articles, "
            << content.buttons.size() << " buttons into " << store->description() << "\n";
  // Can be lower than the number of targets: those without a logo, or whose logo gave a warning,
  // are not in the list.
  std::cout << "fair-server: " << logos.size() << " logos recognisable\n";
  return 0;
}

int exportTo(const Settings& settings, const std::string& file) {
  auto store = openStore(settings);
  // The whole text is built before any output is opened, so an error while loading leaves an
  // existing file as it was.
  std::string text = fairserver::ContentFile::serialize(store->loadContent());
  if (file.empty() || file == "-") {
    std::cout << text << std::flush;
    // Tested after the flush, when a failed write has shown in the stream state.
    return std::cout ? 0 : fail("cannot write the export");
  }
  // The export to fair.json is first written to fair.json.tmp in the same folder, hence on the
  // same file system, and then renamed over the old file. A reader sees the old export or the new
  // one, not a part of it.
  std::string tmp = file + ".tmp";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Pushes the buffered bytes out, so that a full disk shows in the test below and not in the
    // destructor, which reports nothing.
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return fail("cannot write " + file);
    }
  }
  if (std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::remove(tmp.c_str());
    return fail("cannot write " + file);
  }
  std::cerr << "fair-server: exported the content to " << file << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Writing to a connection the peer has closed then fails with an error for that connection,
  // where the default action would end the whole server.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"fair-server: the fair's web server (exchanges, files) and its content tools"};
  // Lets the general options follow the command too, as in "import FILE --db sqlite:x.db".
  // Subcommands inherit this when they are added, so it must come before them.
  app.fallthrough();
  // No command at all is accepted and leads to serve at the end.
  app.require_subcommand(0, 1);

  // CLI11 writes into these variables by reference while parsing, so they must outlive the parse.
  // Their initial values do not reach the settings, because a value is copied only when its option
  // was given.
  std::string configFile, address, publicBase, db, content, tlsCert, tlsKey, tlsSelfSigned,
      secretFile;
  int port = 0, tlsPort = 0, threads = 0, maxConnections = 0;
  bool quiet = false;
  app.add_option("--config", configFile, "JSON config file (flags override it)")
      ->check(CLI::ExistingFile);
  // The returned pointers are kept to ask later whether an option was given, which the value alone
  // cannot tell: a port of 0 is a valid choice.
  auto* oAddress = app.add_option("--address", address, "listen address (default 127.0.0.1)");
  auto* oPort = app.add_option("--port", port, "HTTP port (default 8080, 0 = any free port)")
                    ->check(CLI::Range(0, 65535));
  auto* oTlsPort = app.add_option("--tls-port", tlsPort, "HTTPS port (default 8443)")
                       ->check(CLI::Range(0, 65535));
  auto* oTlsCert = app.add_option("--tls-cert", tlsCert, "HTTPS certificate chain (PEM)");
  auto* oTlsKey = app.add_option("--tls-key", tlsKey, "HTTPS private key (PEM)");
  auto* oTlsSelf = app.add_option("--tls-self-signed", tlsSelfSigned,
                                  "folder for a self-signed demo certificate, made at first start");
  auto* oBase =
      app.add_option("--public-base", publicBase,
                     "base address in records' file addresses (default http://ADDRESS:PORT)");
  auto* oContent = app.add_option("--content", content, "content folder served under /files/");
  auto* oDb =
      app.add_option("--db", db,
                     "database: sqlite:PATH (default sqlite:fair.db), postgresql://... or a "
                     "libpq conninfo");
  auto* oSecret = app.add_option("--session-secret-file", secretFile,
                                 "file holding the session cookie key (default: a random key kept "
                                 "in the database)");
  auto* oThreads =
      app.add_option("--threads", threads, "threads for the database work of the exchanges")
          ->check(CLI::Range(1, 4096));
  auto* oMaxConn = app.add_option("--max-connections", maxConnections,
                                  "open connections per listener before 503")
                       ->check(CLI::Range(1, 1000000));
  app.add_flag("--quiet", quiet, "no request log lines");

  auto* serveCmd = app.add_subcommand("serve", "serve the exchanges and files (default)");
  auto* importCmd = app.add_subcommand("import", "replace the content with a JSON file");
  std::string importFile;
  importCmd->add_option("FILE", importFile, "content file")->required()->check(CLI::ExistingFile);
  auto* exportCmd = app.add_subcommand("export", "write the content as JSON");
  std::string exportFile;
  // Not checked for existence, unlike the import file, since an export may create it.
  exportCmd->add_option("FILE", exportFile, "output file (default: standard output)");
  auto* statsCmd = app.add_subcommand("stats", "print scans, lookups and clicks");
  auto* migrateCmd = app.add_subcommand("migrate", "create or upgrade the database schema");
  (void)serveCmd;

  // Returns from main by itself, with the message and exit status of CLI11, on a bad command line
  // and also for --help.
  CLI11_PARSE(app, argc, argv);

  Settings settings;
  try {
    // The file comes first and the flags after it, so flags win: with port 9000 in the file,
    // "--port 0" gives 0, and without the flag 9000 stays.
    if (!configFile.empty()) settings.loadFile(configFile);
    if (oAddress->count()) settings.address = address;
    if (oPort->count()) settings.port = port;
    if (oTlsPort->count()) settings.tlsPort = tlsPort;
    if (oTlsCert->count()) settings.tlsCert = tlsCert;
    if (oTlsKey->count()) settings.tlsKey = tlsKey;
    if (oTlsSelf->count()) settings.tlsSelfSignedDir = tlsSelfSigned;
    if (oBase->count()) settings.publicBase = publicBase;
    if (oContent->count()) settings.content = content;
    if (oDb->count()) settings.db = db;
    if (oSecret->count()) settings.sessionSecretFile = secretFile;
    if (oThreads->count()) settings.limits.threads = threads;
    if (oMaxConn->count()) settings.limits.maxConnections = maxConnections;
    // The flag can only switch the log off; left out, it keeps what the file or the default says.
    if (quiet) settings.logRequests = false;
    // Last, so that it checks the combination of defaults, file and flags.
    settings.validate();
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  // Errors of all the commands end here as one line and exit status 1.
  try {
    if (importCmd->parsed()) return import(settings, importFile);
    if (exportCmd->parsed()) return exportTo(settings, exportFile);
    if (statsCmd->parsed()) {
      auto store = openStore(settings);
      std::cout << fairserver::StatsReport::format(store->stats()) << std::flush;
      return 0;
    }
    if (migrateCmd->parsed()) {
      // Opening the store already does the migration; what remains is to report the version.
      auto store = openStore(settings);
      std::cout << "fair-server: " << store->description() << " is at schema version "
                << store->schemaVersion() << "\n";
      return 0;
    }
    // Reached with an explicit serve as well as with no command.
    return serve(settings);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
