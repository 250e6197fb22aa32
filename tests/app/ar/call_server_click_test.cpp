// The buttons that report themselves to the fair's server over HTTPS: what they post and read,
// what they store, and when they react to presses.
#include "app/ar/call_server_click.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "tests/app/ar/scan_screen.h"
#include "tests/support/test_certificates.h"

using apptest::ScanScreen;
using engine::FileStore;
using testsupport::HttpFixture;
using testsupport::Reply;

namespace {

// The scan screen with its button host at `host`, trusting the test CA.
std::unique_ptr<ScanScreen> screenWithHost(const std::string& host,
                                           const testsupport::TestCertificates& certificates) {
  return std::make_unique<ScanScreen>([&](scenes::AppConfig& c) {
    c.buttonHost = host;
    c.caFile = certificates.caFile();
  });
}

// The scan screen against a fair server that speaks HTTPS with a certificate of the test CA.
struct ButtonExchange {
  // The order of these members matters: the server reads the certificate files and the screen
  // needs the server's address. They are destroyed in reverse, so the screen goes before the
  // server it talks to.
  testsupport::TestCertificates certificates;
  HttpFixture fair{
      HttpFixture::Options{certificates.serverCertFile(), certificates.serverKeyFile()}};
  std::unique_ptr<ScanScreen> screen = screenWithHost(fair.baseUrl(), certificates);
};

// button and exchangeOf dereference what getComponent returns, so logo must name a button of the
// scene; the tests use 1 to 3.
engine::Button& button(ScanScreen& s, int logo) {
  return *s.object("serverButtons/btnLogo" + std::to_string(logo)).getComponent<engine::Button>();
}
app::CallServerClick& exchangeOf(ScanScreen& s, int logo) {
  return *s.object("serverButtons/btnLogo" + std::to_string(logo))
              .getComponent<app::CallServerClick>();
}

// Frames until no request is in flight and no routine waits on one (no extra frame).
bool exchangeQuiet(ScanScreen& s) {
  // Checking inFlight alone could end the wait between the post and the read, while the routine
  // has yet to pick up the finished post.
  return testsupport::runUntilReal(s.runtime, [&] {
    return s.runtime.web().inFlight() == 0 && !s.runtime.scheduler().anyWaitingOnPending();
  });
}

// The log is one shared instance, so a test clears it first to see only its own errors.
std::vector<std::string> errorLines() {
  std::vector<std::string> lines;
  for (const auto& line : engine::Log::instance().lines())
    if (line.level == engine::LogLevel::Error) lines.push_back(line.message);
  return lines;
}

TEST(ButtonExchange, APressPostsTheSpriteNameReadsTheAnswerAndStoresIt) {
  ButtonExchange x;
  ScanScreen& s = *x.screen;
  // The delay keeps the post in flight while the second press is tried.
  x.fair.route("/recibir.php", Reply{.body = "recibido", .delay = std::chrono::milliseconds(50)});
  // The answer is held back so that the frame in which it is stored can be seen.
  x.fair.route("/mandar.php", Reply{.body = R"({"clicks":3})",
                                    .contentType = "application/json",
                                    .delay = std::chrono::milliseconds(100)});
  EXPECT_EQ(exchangeOf(s, 1).urlEnvio, x.fair.url("/recibir.php"));
  EXPECT_EQ(exchangeOf(s, 1).urlKardex, x.fair.url("/mandar.php"));
  engine::Log::instance().clear();

  EXPECT_TRUE(button(s, 1).press());
  EXPECT_FALSE(button(s, 1).interactable());
  EXPECT_TRUE(engine::Log::instance().contains("Loading..."));
  // Presses while the exchange runs reach nothing: during the post and during the read.
  EXPECT_FALSE(button(s, 1).press());
  // Once the server has the read request the post is over, and the 100 ms delay holds the answer
  // back for the third press.
  ASSERT_TRUE(testsupport::runUntilReal(s.runtime,
                                        [&] { return !x.fair.requestsTo("/mandar.php").empty(); }));
  EXPECT_FALSE(button(s, 1).press());

  const std::string response = s.dataFile("/ServerResponse");
  // The file must not exist yet, or the next wait would end at once and the frame count further
  // down would start too early.
  ASSERT_FALSE(FileStore::fileExists(response));
  ASSERT_TRUE(
      testsupport::runUntilReal(s.runtime, [&] { return FileStore::fileExists(response); }));
  EXPECT_EQ(FileStore::readAllText(response), R"({"clicks":3})");
  EXPECT_TRUE(
      engine::Log::instance().contains("Form upload complete! Id: idLogo1,Name: nameLogo1"));
  EXPECT_TRUE(engine::Log::instance().contains(R"({"clicks":3})"));

  const auto requests = x.fair.requests();
  // Two requests in all: the refused presses sent nothing.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/recibir.php");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].formFields(),
            (testsupport::HeaderList{{"id", "idLogo1"}, {"name", "nameLogo1"}}));
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/mandar.php");
  EXPECT_EQ(requests[1].body, "");

  // The button reacts again 0.1 s (6 frames) after the answer was stored.
  for (int frame = 1; frame <= 5; ++frame) {
    s.runtime.frame();
    ASSERT_FALSE(button(s, 1).interactable()) << "frame " << frame;
  }
  s.runtime.frame();
  EXPECT_TRUE(button(s, 1).interactable());
  EXPECT_EQ(x.fair.requestCount(), 2u);
}

TEST(ButtonExchange, EachButtonIsToldApartByItsSpritesName) {
  ButtonExchange x;
  ScanScreen& s = *x.screen;
  x.fair.route("/recibir.php", Reply{});
  x.fair.route("/mandar.php", Reply{.body = "ok"});
  for (int logo : {1, 2, 3}) EXPECT_TRUE(button(s, logo).press());
  ASSERT_TRUE(exchangeQuiet(s));
  // A set, because the order in which overlapping posts arrive is not fixed.
  std::set<std::string> bodies;
  for (const auto& r : x.fair.requestsTo("/recibir.php")) bodies.insert(r.body);
  EXPECT_EQ(bodies, (std::set<std::string>{"id=idLogo1&name=nameLogo1", "id=idLogo2&name=nameLogo2",
                                           "id=idLogo3&name=nameLogo3"}));
  // Three reads show that none of the exchanges blocked or replaced another.
  EXPECT_EQ(x.fair.requestsTo("/mandar.php").size(), 3u);
}

TEST(ButtonExchange, EachEndOfTheExchangeLetsTheButtonReactAgain) {
  struct Row {
    const char* what;
    Reply post;
    Reply read;
    const char* stored;  // text of "/ServerResponse"; nullptr: no file
    bool readSent;
    bool reactsAtOnce;      // when the last request ends, not 0.1 s later
    const char* logPrefix;  // start of an error line; nullptr: none
  };
  // A 500 to the post ends the exchange before the read. A 404 to the read still counts as an
  // answer, so its text is stored, no error is logged and the usual 0.1 s pause follows. The
  // cut-off read breaks after 4 of its 18 bytes, and the partial text must not be stored.
  const Row rows[] = {
      {"post answered 500", Reply{.status = 500, .body = "fallo"}, Reply{.body = "x"}, nullptr,
       false, true, "HTTP/1.1 500 Internal Server Error"},
      {"read answered 404", Reply{}, Reply{.status = 404, .body = "no hay datos"}, "no hay datos",
       true, false, nullptr},
      {"read cut off", Reply{},
       Reply{.body = "respuesta completa", .drop = Reply::Drop::MidBody, .dropAfter = 4}, nullptr,
       true, true, "Error While Sending: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new server for each row starts the request counts at zero.
    ButtonExchange x;
    ScanScreen& s = *x.screen;
    x.fair.route("/recibir.php", row.post);
    x.fair.route("/mandar.php", row.read);
    engine::Log::instance().clear();
    ASSERT_TRUE(button(s, 2).press());
    ASSERT_TRUE(exchangeQuiet(s));
    // Read before any further frame: exchangeQuiet adds none, and 6 more would end the pause and
    // hide the difference between the rows.
    EXPECT_EQ(button(s, 2).interactable(), row.reactsAtOnce);
    EXPECT_EQ(x.fair.requestsTo("/mandar.php").size(), row.readSent ? 1u : 0u);
    const std::string response = s.dataFile("/ServerResponse");
    EXPECT_EQ(FileStore::fileExists(response), row.stored != nullptr);
    if (row.stored) {
      EXPECT_EQ(FileStore::readAllText(response), row.stored);
    }
    const auto errors = errorLines();
    if (row.logPrefix) {
      ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
      // rfind with position 0 matches only at the start, so a prefix found later in the line gives
      // npos and fails.
      EXPECT_EQ(errors[0].rfind(row.logPrefix, 0), 0u) << errors[0];
    } else {
      EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    }
    // 6 frames cover the 0.1 s pause of the 404 row; the other two rows react already.
    testsupport::runFrames(s.runtime, 6);
    EXPECT_TRUE(button(s, 2).interactable());
    EXPECT_EQ(x.fair.requestsTo("/recibir.php").size(), 1u) << "no retry";
  }
}

TEST(ButtonExchange, UnreachableOrUntrustedServersAreLoggedAndTheButtonReactsAgain) {
  testsupport::TestCertificates certificates;
  // This certificate is not signed by the test CA that the screen trusts, so the handshake has to
  // fail.
  HttpFixture selfSigned{
      HttpFixture::Options{certificates.selfSignedCertFile(), certificates.selfSignedKeyFile()}};
  HttpFixture plain;
  const std::string dead = "https://127.0.0.1:" + std::to_string(HttpFixture::deadPort());
  struct Row {
    const char* what;
    std::string host;
    const char* error;  // the exact error line; nullptr: any one error line
  };
  // In the last row 9u << 20 gives a host name of 9,437,184 letters before ".test".
  const Row rows[] = {
      {"dead server", dead, "Couldn't connect to server"},
      {"self-signed certificate", selfSigned.baseUrl(),
       "SSL peer certificate or SSH remote key was not OK"},
      {"plain http host", plain.baseUrl(), nullptr},
      // So long that the web stack refuses the address before sending anything.
      {"address refused at once", "https://" + std::string(9u << 20, 'a') + ".test", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    engine::Log::instance().clear();
    auto s = screenWithHost(row.host, certificates);
    ASSERT_TRUE(button(*s, 3).press());
    ASSERT_TRUE(exchangeQuiet(*s));
    EXPECT_TRUE(button(*s, 3).interactable());
    EXPECT_FALSE(FileStore::fileExists(s->dataFile("/ServerResponse")));
    const auto errors = errorLines();
    ASSERT_FALSE(errors.empty());
    if (row.error) {
      EXPECT_EQ(errors.back(), row.error);
    }
  }
  // The TLS handshake fails before HTTP begins, so the server with the unknown certificate has no
  // request to count.
  EXPECT_EQ(selfSigned.requestCount(), 0u);
  EXPECT_EQ(plain.requestCount(), 0u) << "nothing is sent over plain http";
}

TEST(ButtonExchange, HidingTheButtonDuringTheExchangeEndsItAndTheButtonReactsAgain) {
  ButtonExchange x;
  ScanScreen& s = *x.screen;
  x.fair.route("/recibir.php", Reply{});
  // The 300 ms leave time to hide the buttons while the read is still waiting for its answer.
  x.fair.route("/mandar.php", Reply{.body = "tarde", .delay = std::chrono::milliseconds(300)});
  ASSERT_TRUE(button(s, 1).press());
  ASSERT_TRUE(testsupport::runUntilReal(s.runtime,
                                        [&] { return !x.fair.requestsTo("/mandar.php").empty(); }));
  // Hiding the parent object hides the button with it, and one frame is enough for the read to be
  // cancelled.
  s.object("serverButtons").setActive(false);
  s.runtime.frame();
  EXPECT_EQ(s.runtime.web().inFlight(), 0u) << "the read is cancelled";
  s.object("serverButtons").setActive(true);
  // No frame runs between showing the button and this check, so it must not need the 0.1 s pause
  // first.
  ASSERT_TRUE(button(s, 1).interactable());
  ASSERT_TRUE(button(s, 1).press());
  // A second post at the server shows that the new press really started another exchange.
  ASSERT_TRUE(testsupport::runUntilReal(
      s.runtime, [&] { return x.fair.requestsTo("/recibir.php").size() == 2; }));
}

TEST(ButtonExchange, AnAnswerThatCannotBeStoredIsLoggedAndTheButtonReactsAgain) {
  ButtonExchange x;
  ScanScreen& s = *x.screen;
  x.fair.route("/recibir.php", Reply{});
  x.fair.route("/mandar.php", Reply{.body = "respuesta"});
  FileStore::createFolder(s.dataFile("/ServerResponse"));  // a folder where the file belongs
  engine::Log::instance().clear();
  ASSERT_TRUE(button(s, 1).press());
  ASSERT_TRUE(exchangeQuiet(s));
  const auto errors = errorLines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("The server's answer could not be stored: ", 0), 0u) << errors[0];
  // The button comes back even though storing failed; 6 frames are enough for the 0.1 s pause if
  // it applies.
  testsupport::runFrames(s.runtime, 6);
  EXPECT_TRUE(button(s, 1).interactable());
}

TEST(ButtonExchange, TheAddressesAreTheFairHostsSecureAddressWithTheFixedPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://fair.test:8443", "https://fair.test:8443"},
      {"https://fair.test/", "https://fair.test"},
      {"HTTPS://Fair.test", "HTTPS://Fair.test"},
      {"fair.test:8443", "https://fair.test:8443"},
      {"http://fair.test", ""},
      {"ftp://fair.test", ""},
      {"", ""},
  };
  for (auto [host, address] : cases)
    EXPECT_EQ(app::CallServerClick::secureAddress(host), address) << host;
}

}  // namespace
