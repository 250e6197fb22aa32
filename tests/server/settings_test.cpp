// Settings from a config file: paths relative to the file, every mistake named, derived values.
#include "server/settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace servertest {
namespace {

using fairserver::Settings;
using nlohmann::json;

TEST(SettingsTest, ConfigPathsAreRelativeToTheConfigFile) {
  Settings s;
  // The second argument is the folder that relative paths are joined to; the absolute secret path
  // must come through unchanged.
  s.applyJson(json::parse(R"({"content": "c", "db": "fair.db", "tls_self_signed_dir": "tls",
                              "session_secret_file": "/abs/secret", "limits": {"threads": 3, "max_queued": 5}})"),
              "/srv/fair");
  EXPECT_EQ(s.content, "/srv/fair/c");
  // A bare file name is taken as SQLite and gets the prefix as well as the folder.
  EXPECT_EQ(s.db, "sqlite:/srv/fair/fair.db");
  EXPECT_EQ(s.tlsSelfSignedDir, "/srv/fair/tls");
  EXPECT_EQ(s.sessionSecretFile, "/abs/secret");
  EXPECT_EQ(s.workerThreads(), 3);
  EXPECT_EQ(s.limits.maxQueued, 5);
  s.applyJson(json::parse(R"({"db": "sqlite:data/x.db"})"), "/srv/fair");
  // The folder goes in after the prefix, not in front of the whole text.
  EXPECT_EQ(s.db, "sqlite:/srv/fair/data/x.db");
  // Connection strings and URLs are not paths, so joining the folder to them would break them.
  s.applyJson(json::parse(R"({"db": "host=/run/pg dbname=fair"})"), "/srv/fair");
  EXPECT_EQ(s.db, "host=/run/pg dbname=fair");
  s.applyJson(json::parse(R"({"db": "postgresql://u@h/fair"})"), "/srv/fair");
  EXPECT_EQ(s.db, "postgresql://u@h/fair");
}

TEST(SettingsTest, MistakesAreNamed) {
  struct Case {
    const char* json;
    // A part of the message, so a row can leave out the exact limits.
    const char* says;
  } cases[] = {
      {R"({"prot": 1})", "unknown config key \"prot\""},
      {R"({"port": "8080"})", "config key \"port\": must be an integer"},
      {R"({"port": 70000})", "config key \"port\": must be between 0 and 65535"},
      {R"({"limits": {"max_body_bytes": 10}})", "config key \"limits.max_body_bytes\""},
      {R"({"limits": {"treads": 4}})", "unknown config key \"limits.treads\""},
      {R"({"limits": {"event_loops": 1000}})",
       "config key \"limits.event_loops\": must be between"},
      {R"({"limits": 4})", "\"limits\": must be an object"},
      {R"({"log_requests": "no"})", "\"log_requests\": must be true or false"},
      {R"([1])", "must hold a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Settings s;
    try {
      // A wrong type has to surface as invalid_argument too; the JSON library's own exceptions are
      // of another class and would escape the catch below.
      s.applyJson(json::parse(c.json), "");
      FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(SettingsTest, CombinationsAreChecked) {
  Settings onlyCert;
  // A certificate without its key is not enough.
  onlyCert.tlsCert = "c.pem";
  EXPECT_THROW(onlyCert.validate(), std::invalid_argument);
  // The pair is complete here; it is the self-signed folder next to it that makes the settings
  // contradictory.
  Settings both;
  both.tlsCert = "c.pem";
  both.tlsKey = "k.pem";
  both.tlsSelfSignedDir = "tls";
  EXPECT_THROW(both.validate(), std::invalid_argument);
  Settings badBase;
  badBase.publicBase = "ftp://x";
  EXPECT_THROW(badBase.validate(), std::invalid_argument);
  Settings fine;
  fine.tlsSelfSignedDir = "tls";
  EXPECT_NO_THROW(fine.validate());
  // The self-signed folder alone turns TLS on, with no certificate or key set.
  EXPECT_TRUE(fine.tlsEnabled());
}

TEST(SettingsTest, PublicBaseFollowsTheBoundAddress) {
  Settings s;
  EXPECT_EQ(s.publicBaseFor(8080), "http://127.0.0.1:8080");
  // The wildcard address is for listening, not a destination to hand out, so loopback stands in
  // for it.
  s.address = "0.0.0.0";
  EXPECT_EQ(s.publicBaseFor(81), "http://127.0.0.1:81");
  // An IPv6 address needs brackets, or its colons would run into the port's.
  s.address = "::1";
  EXPECT_EQ(s.publicBaseFor(81), "http://[::1]:81");
  // A configured base overrides both address and port, and loses its trailing slash so that
  // "/path" can be appended without doubling it.
  s.publicBase = "https://fair.example/app/";
  EXPECT_EQ(s.publicBaseFor(81), "https://fair.example/app");
}

}  // namespace
}  // namespace servertest
