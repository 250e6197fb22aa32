// HTTPS: the button exchange's host is a secure address. The demo certificate is made once and
// reused, and clients that trust it talk to the server with full verification.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "server/content_file.h"
#include "tests/server/http_client.h"
#include "tests/server/running_server.h"
#include "tests/server/test_content.h"
#include "tests/support/temp_folder.h"

namespace servertest {
namespace {

// Holds no server, because the tests start theirs with different settings. The folder outlives
// them, so a second server in a test finds what the first one left.
class TlsTest : public testing::Test {
 protected:
  fairserver::Settings settings() {
    auto s =
        RunningServer::settings("sqlite:" + (temp_.path() / "fair.db").string(), content_.folder());
    // The server puts cert.pem and key.pem here, and the tests read them from this path.
    s.tlsSelfSignedDir = temp_.path() / "tls";
    return s;
  }
  testsupport::TempFolder temp_;
  TestContent content_{temp_.path() / "content"};
};

TEST_F(TlsTest, ButtonExchangeOverVerifiedHttps) {
  RunningServer server(settings());
  // The content goes straight into the running server's store; the button's answer and target 102
  // checked below come from it.
  server.store().replaceContent(fairserver::ContentFile::parse(TestContent::importJson()));
  const std::string cert = (temp_.path() / "tls/cert.pem").string();
  ASSERT_TRUE(std::filesystem::exists(cert));
  struct stat st {};
  ASSERT_EQ(::stat((temp_.path() / "tls/key.pem").c_str(), &st), 0);
  // The mask drops the file type bits. 0600 lets the owner alone read the private key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  HttpClient phone(cert);
  // Verification also compares the host with the names in the certificate, so it must cover both
  // the address and the name.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    std::string base =
        "https://" + std::string(host) + ":" + std::to_string(server.server().tlsPort());
    HttpReply post =
        phone.postForm(base + "/recibir.php", {{"id", "idLogo1"}, {"name", "nameLogo1"}});
    // Stops here on a transport error, since status and body would then say nothing about the
    // server.
    ASSERT_EQ(post.code, CURLE_OK) << post.error;
    EXPECT_EQ(post.status, 200);
    EXPECT_EQ(phone.get(base + "/mandar.php").body, "Gracias por su visita");
  }
  // The record exchange works over HTTPS as well, and its cookie is read on either listener.
  phone.postForm(server.tlsUrl("/target/submit"),
                 {{"id", TestContent::kImageTarget}, {"name", "x"}});
  // The post went over TLS and this read goes over plain HTTP with the same client, so the record
  // is found only if the cookie works on both.
  EXPECT_EQ(nlohmann::json::parse(phone.get(server.url("/record")).body)["data"]["TargetId"], 102);
  // Both ends of a byte range count, so 0-1 asks for two bytes, the marker a JPEG starts with.
  HttpReply file = phone.get(server.tlsUrl("/files/images/stand.jpg"), {"Range: bytes=0-1"});
  EXPECT_EQ(file.status, 206);
  EXPECT_EQ(file.body, "\xFF\xD8");

  // Without trusting the demo certificate the client refuses the server.
  HttpClient stranger;
  // The handshake itself fails, so this checks curl's result and not an HTTP status.
  EXPECT_EQ(stranger.get(server.tlsUrl("/health")).code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(TlsTest, DemoCertificateIsMadeOnceAndReused) {
  std::string first;
  {
    // The inner scope stops this server before the next one starts, which then has just the files
    // on disk to go by.
    RunningServer server(settings());
    first = TestContent::readFile(temp_.path() / "tls/cert.pem");
  }
  RunningServer again(settings());
  // A newly made certificate would have another key and so other bytes.
  EXPECT_EQ(TestContent::readFile(temp_.path() / "tls/cert.pem"), first);
  HttpClient client((temp_.path() / "tls/cert.pem").string());
  EXPECT_EQ(client.get(again.tlsUrl("/health")).status, 200);

  // The same files given as certificate and key work too.
  auto given = settings();
  // With the folder cleared, the two paths below are the server's sole source of a certificate.
  given.tlsSelfSignedDir.clear();
  given.tlsCert = temp_.path() / "tls/cert.pem";
  given.tlsKey = temp_.path() / "tls/key.pem";
  RunningServer explicitFiles(given);
  EXPECT_EQ(client.get(explicitFiles.tlsUrl("/health")).status, 200);
}

TEST_F(TlsTest, UnusableCertificateStopsTheStartWithAReason) {
  auto s = settings();
  s.tlsSelfSignedDir.clear();
  s.tlsCert = temp_.path() / "bad.pem";
  s.tlsKey = temp_.path() / "bad.pem";
  TestContent::writeFile(s.tlsCert, "not a certificate");
  try {
    RunningServer server(s);
    // Reached when the constructor did not throw. An exception of another type leaves the test and
    // fails it too.
    FAIL() << "started with a broken certificate";
  } catch (const std::runtime_error& e) {
    // The text is checked so that a start failing for some other reason, such as the database,
    // doesn't pass.
    EXPECT_NE(std::string(e.what()).find("cannot use the TLS certificate"), std::string::npos)
        << e.what();
  }
}

TEST_F(TlsTest, PlainHttpOnTheTlsPortIsDropped) {
  RunningServer server(settings());
  std::string answer = rawExchange(server.server().tlsPort(), "GET /health HTTP/1.1\r\n\r\n", 3000);
  EXPECT_EQ(answer.find("200 OK"), std::string::npos);
  HttpClient client((temp_.path() / "tls/cert.pem").string());
  // A proper client is still served afterwards, so the failed handshake has not stopped the
  // listener.
  EXPECT_EQ(client.get(server.tlsUrl("/health")).status, 200);
}

}  // namespace
}  // namespace servertest
