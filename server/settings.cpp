/*
 * Reads the server's configuration and works out the values that depend on it. loadFile parses a
 * file and passes the object to applyJson, which overwrites only the members whose keys occur, so
 * a later source wins over an earlier one. Types and ranges are checked key by key on the way in;
 * validate looks at combinations and so belongs after the last change. The remaining methods
 * compute effective values at each call and leave the stored settings as they are.
 */
#include "server/settings.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fairserver {
namespace {

using nlohmann::json;

std::string keyError(const std::string& key, const std::string& what) {
  return "config key \"" + key + "\": " + what;
}

std::string getString(const json& j, const std::string& key) {
  if (!j.is_string()) throw std::invalid_argument(keyError(key, "must be a string"));
  return j.get<std::string>();
}

// The range is checked in 64 bits before narrowing, so an oversized number is refused instead of
// wrapping; the bounds passed in must themselves fit an int. A value written as 1.0 is refused
// too, since the JSON library stores it as floating point.
int getInt(const json& j, const std::string& key, long long low, long long high) {
  if (!j.is_number_integer()) throw std::invalid_argument(keyError(key, "must be an integer"));
  long long v = j.get<long long>();
  if (v < low || v > high) {
    throw std::invalid_argument(
        keyError(key, "must be between " + std::to_string(low) + " and " + std::to_string(high)));
  }
  return static_cast<int>(v);
}

std::filesystem::path getPath(const json& j, const std::string& key,
                              const std::filesystem::path& baseDir) {
  std::filesystem::path p = getString(j, key);
  // An empty path must stay empty, because it means "not set" for the TLS and secret files; joined
  // to baseDir it would name the directory.
  if (p.empty() || p.is_absolute() || baseDir.empty()) return p;
  return baseDir / p;
}

void applyLimits(Limits& limits, const json& j) {
  if (!j.is_object()) throw std::invalid_argument(keyError("limits", "must be an object"));
  for (const auto& [key, value] : j.items()) {
    // The prefix makes errors name the full key, such as "limits.threads".
    const std::string name = "limits." + key;
    if (key == "event_loops") {
      limits.eventLoops = getInt(value, name, 0, 256);
    } else if (key == "threads") {
      limits.threads = getInt(value, name, 0, 4096);
    } else if (key == "max_queued") {
      limits.maxQueued = getInt(value, name, 0, 1000000);
    } else if (key == "max_connections") {
      limits.maxConnections = getInt(value, name, 1, 1000000);
    } else if (key == "max_body_bytes") {
      // 64 << 20 is 64 MiB, which still fits the int that getInt returns.
      limits.maxBodyBytes = static_cast<std::size_t>(getInt(value, name, 256, 64 << 20));
    } else if (key == "max_header_bytes") {
      limits.maxHeaderBytes = static_cast<std::size_t>(getInt(value, name, 1024, 1 << 20));
    } else if (key == "read_timeout_ms") {
      limits.readTimeoutMs = getInt(value, name, 10, 3600000);
    } else if (key == "write_timeout_ms") {
      limits.writeTimeoutMs = getInt(value, name, 10, 3600000);
    } else if (key == "request_timeout_ms") {
      limits.requestTimeoutMs = getInt(value, name, 10, 3600000);
    } else if (key == "keep_alive_timeout_ms") {
      limits.keepAliveTimeoutMs = getInt(value, name, 0, 3600000);
    } else if (key == "keep_alive_max_requests") {
      limits.keepAliveMaxRequests = getInt(value, name, 1, 1000000);
    } else if (key == "shutdown_grace_ms") {
      limits.shutdownGraceMs = getInt(value, name, 0, 3600000);
    } else if (key == "db_pool") {
      limits.dbPool = getInt(value, name, 1, 1024);
    } else {
      // A misspelt key stops the load instead of silently leaving the default in force.
      throw std::invalid_argument("unknown config key \"" + name + "\"");
    }
  }
}

}  // namespace

// Keys are applied one by one, so when a bad one throws, those handled before it have already
// changed the settings.
void Settings::applyJson(const json& config, const std::filesystem::path& baseDir) {
  if (!config.is_object()) throw std::invalid_argument("config file must hold a JSON object");
  for (const auto& [key, value] : config.items()) {
    if (key == "address") {
      address = getString(value, key);
    } else if (key == "port") {
      port = getInt(value, key, 0, 65535);
    } else if (key == "tls_port") {
      tlsPort = getInt(value, key, 0, 65535);
    } else if (key == "tls_cert") {
      tlsCert = getPath(value, key, baseDir);
    } else if (key == "tls_key") {
      tlsKey = getPath(value, key, baseDir);
    } else if (key == "tls_self_signed_dir") {
      tlsSelfSignedDir = getPath(value, key, baseDir);
    } else if (key == "public_base") {
      publicBase = getString(value, key);
    } else if (key == "content") {
      content = getPath(value, key, baseDir);
    } else if (key == "db") {
      db = getString(value, key);
      // A relative SQLite file named in a config file lives next to the config file.
      const bool postgres =
          db.find("://") != std::string::npos || db.find('=') != std::string::npos;
      // Text with "://" or '=' is taken as a PostgreSQL connection string and kept unchanged.
      // Otherwise "fair.db" or "sqlite:fair.db" with the base /etc/fair becomes
      // "sqlite:/etc/fair/fair.db"; substr(7) cuts off the "sqlite:" prefix.
      if (!postgres && !baseDir.empty()) {
        std::filesystem::path file = db.rfind("sqlite:", 0) == 0 ? db.substr(7) : db;
        if (!file.empty() && file.is_relative()) db = "sqlite:" + (baseDir / file).string();
      }
    } else if (key == "session_secret") {
      sessionSecret = getString(value, key);
    } else if (key == "session_secret_file") {
      sessionSecretFile = getPath(value, key, baseDir);
    } else if (key == "session_ttl_seconds") {
      sessionTtlSeconds = getInt(value, key, 1, 365 * 24 * 3600);
    } else if (key == "default_answer") {
      defaultAnswer = getString(value, key);
    } else if (key == "no_click_answer") {
      noClickAnswer = getString(value, key);
    } else if (key == "log_requests") {
      if (!value.is_boolean()) throw std::invalid_argument(keyError(key, "must be true or false"));
      logRequests = value.get<bool>();
    } else if (key == "limits") {
      applyLimits(limits, value);
    } else {
      throw std::invalid_argument("unknown config key \"" + key + "\"");
    }
  }
}

void Settings::loadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::invalid_argument("cannot read config file " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  // The false turns off parse exceptions: broken JSON comes back as a discarded value, which lets
  // the error name the file.
  json config = json::parse(text.str(), nullptr, false);
  if (config.is_discarded()) {
    throw std::invalid_argument("config file " + file.string() + " is not valid JSON");
  }
  // For a bare file name parent_path is empty, and relative paths then stay relative to the
  // working directory.
  applyJson(config, file.parent_path());
}

void Settings::validate() const {
  if (address.empty()) throw std::invalid_argument("the listen address is empty");
  if (tlsEnabled() && tlsSelfSignedDir.empty() && (tlsCert.empty() || tlsKey.empty())) {
    throw std::invalid_argument("HTTPS needs both a certificate (tls_cert) and a key (tls_key)");
  }
  // Rejected because the two are rival sources for the same certificate, and nothing here ranks
  // one above the other.
  if (!tlsCert.empty() && !tlsSelfSignedDir.empty()) {
    throw std::invalid_argument("give either tls_cert/tls_key or tls_self_signed_dir, not both");
  }
  // rfind with position 0 tests the start of the string only.
  if (!publicBase.empty() && publicBase.rfind("http://", 0) != 0 &&
      publicBase.rfind("https://", 0) != 0) {
    throw std::invalid_argument("public_base must start with http:// or https://");
  }
  if (db.empty()) throw std::invalid_argument("the database is empty");
}

// A secret given directly wins, and the file is then not even opened. The file is read anew at
// each call; line breaks at its end are dropped, but spaces stay and count as part of the key.
std::string Settings::resolvedSessionSecret() const {
  if (!sessionSecret.empty()) return sessionSecret;
  if (sessionSecretFile.empty()) return {};
  std::ifstream in(sessionSecretFile, std::ios::binary);
  if (!in)
    throw std::invalid_argument("cannot read session secret file " + sessionSecretFile.string());
  std::stringstream text;
  text << in.rdbuf();
  std::string secret = text.str();
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
  return secret;
}

// Trailing slashes are removed because RecordBuilder appends "/files/" itself. A configured base
// is otherwise used as it is, and boundPort matters only when there is none.
std::string Settings::publicBaseFor(int boundPort) const {
  std::string base = publicBase;
  if (base.empty()) {
    std::string host = address;
    // A wildcard address is fine for listening but is no destination for a client, so loopback of
    // the same family stands in for it.
    if (host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    base = "http://" + host + ":" + std::to_string(boundPort);
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

int Settings::workerThreads() const {
  if (limits.threads > 0) return limits.threads;
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1. Two cores
  // give max(16, 8) = 16 threads, eight give 32.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::max(16u, 4 * cores));
}

}  // namespace fairserver

namespace fairserver {

int Settings::eventLoops() const {
  if (limits.eventLoops > 0) return limits.eventLoops;
  // The cores this process may run on (a taskset narrows them), not all of the machine's.
  cpu_set_t usable;
  // The 0 asks about the calling thread. If the call fails, usable holds nothing meaningful, so
  // one core is assumed.
  int cores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
  // Three usable cores give 3 loops and 32 give 8; the cap applies to this automatic choice only,
  // not to a configured number.
  return std::clamp(cores, 1, 8);
}

}  // namespace fairserver
