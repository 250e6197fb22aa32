#pragma once
// Everything the server can be told: where to listen, what to serve, where to store, and the
// limits that keep it safe under load. Values come from defaults, then a JSON config file, then
// command-line flags.
#include <cstddef>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace fairserver {

struct Limits {
  int eventLoops = 0;         // event-loop threads; 0 picks the usable cores (at most 8)
  int threads = 0;            // database worker threads; 0 picks max(16, 4 x cores)
  int maxQueued = 0;          // requests waiting for a worker; 0 picks 64 per worker; more get 503
  int maxConnections = 1024;  // open connections (served + waiting); more get 503
  std::size_t maxBodyBytes = 16 * 1024;
  std::size_t maxHeaderBytes = 16 * 1024;  // request line + headers
  int readTimeoutMs = 5000;                // longest wait for the next bytes of a request
  int writeTimeoutMs = 5000;               // longest wait for a client to accept more bytes
  int requestTimeoutMs = 30000;    // a whole request (line, headers, body) must arrive in this
  int keepAliveTimeoutMs = 5000;   // idle time before a kept-alive connection is closed
  int keepAliveMaxRequests = 100;  // requests per connection
  int shutdownGraceMs = 10000;     // requests in flight get this long to finish on shutdown
  int dbPool = 8;                  // database connections per server process
};

struct Settings {
  std::string address = "127.0.0.1";
  int port = 8080;
  int tlsPort = 8443;
  std::filesystem::path tlsCert;
  std::filesystem::path tlsKey;
  std::filesystem::path tlsSelfSignedDir;  // demo certificate made here at first start
  std::string publicBase;                  // empty: http://<address>:<port>
  std::filesystem::path content = "content";
  std::string db = "sqlite:fair.db";
  std::string sessionSecret;  // never logged; empty: a random key kept in the database
  std::filesystem::path sessionSecretFile;
  int sessionTtlSeconds = 24 * 3600;
  std::string defaultAnswer = "OK";         // button answer when the sprite has none
  std::string noClickAnswer = "Sin datos";  // /mandar.php before any button post
  bool logRequests = true;
  Limits limits;

  bool tlsEnabled() const { return !tlsCert.empty() || !tlsSelfSignedDir.empty(); }

  // Applies the keys of a config file's JSON object; relative paths are taken from `baseDir`.
  // Unknown keys and wrong types throw std::invalid_argument naming the key.
  void applyJson(const nlohmann::json& config, const std::filesystem::path& baseDir);
  void loadFile(const std::filesystem::path& file);

  // Throws std::invalid_argument when a value is out of range or combinations do not fit.
  void validate() const;

  // The secret from `sessionSecret` or `sessionSecretFile` (trailing newline dropped); empty
  // when neither is set.
  std::string resolvedSessionSecret() const;

  // Base address for file addresses in records, given the port actually bound.
  std::string publicBaseFor(int boundPort) const;

  int workerThreads() const;
  int eventLoops() const;
};

}  // namespace fairserver
