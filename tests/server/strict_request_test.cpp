// Requests a proxy and the server could read differently, or that no client sends, get one
// answer whatever the protocol version or TLS, and nothing after them is served.
#include <gtest/gtest.h>

#include <string>

#include "tests/server/http_client.h"
#include "tests/server/running_server.h"
#include "tests/server/test_content.h"
#include "tests/support/temp_folder.h"

namespace servertest {
namespace {

using namespace std::string_literals;

// Each test talks to a server of its own that listens on a plain and a TLS port, so a request that
// upsets one server can't change the result of another test.
class StrictRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    auto s =
        RunningServer::settings("sqlite:" + (temp_.path() / "fair.db").string(), content_.folder());
    // Naming this folder is what gives the server a certificate, and the tests below need its TLS
    // port.
    s.tlsSelfSignedDir = temp_.path() / "tls";
    server_ = std::make_unique<RunningServer>(s);
  }
  // The status code of the first reply, 0 when none came.
  static int status(const std::string& answer) {
    // "HTTP/1.1 400" is exactly 12 characters and its code starts at offset 9, so a shorter reply
    // has no full code to cut out.
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
    return std::stoi(answer.substr(9, 3));
  }
  // The order of these members matters: content_ is built from temp_'s path, and server_, declared
  // last, is destroyed first, while its files still exist.
  testsupport::TempFolder temp_;
  TestContent content_{temp_.path() / "content"};
  std::unique_ptr<RunningServer> server_;
};

TEST_F(StrictRequestTest, MalformedRequestsGetTheSameAnswerOnEveryProtocol) {
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  std::string manyHeaders;
  // A line is about 315 bytes, so the 60 come to nearly 19 KB: no single header is large, and it
  // is their sum that passes the limit. The X-Big case tests one large header instead.
  for (int i = 0; i < 60; ++i)
    manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(300, 'v') + "\r\n";
  struct Case {
    const char* what;
    // A std::string rather than a char pointer, because the NUL case, written with the s suffix,
    // must keep the bytes after its zero.
    std::string request;  // "VERSION" stands for the protocol version; Host is added
    int status;
  } cases[] = {
      {"signed Content-Length",
       "POST /target/submit VERSION\r\n" + form + "Content-Length: +8\r\n\r\nid=a&n=b", 400},
      {"Content-Length list",
       "POST /target/submit VERSION\r\n" + form + "Content-Length: 8, 8\r\n\r\nid=a&n=b", 400},
      {"Content-Length not a number",
       "POST /target/submit VERSION\r\n" + form + "Content-Length: eight\r\n\r\n", 400},
      {"unknown Transfer-Encoding",
       "POST /target/submit VERSION\r\n" + form + "Transfer-Encoding: gzip\r\n\r\n", 400},
      {"space in a header name", "GET /health VERSION\r\nX Forwarded: 1\r\n\r\n", 400},
      {"space before the colon", "GET /health VERSION\r\nX-Forwarded : 1\r\n\r\n", 400},
      {"separator in a header name", "GET /health VERSION\r\nX(y): 1\r\n\r\n", 400},
      {"NUL in a header value", "GET /health VERSION\r\nX-A: a\0b\r\n\r\n"s, 400},
      {"control byte in a header value",
       "GET /health VERSION\r\nX-A: a\x01"
       "b\r\n\r\n",
       400},
      {"folded header line", "GET /health VERSION\r\nX-A: a\r\n folded\r\n\r\n", 400},
      {"request line over the limit", "GET /" + std::string(17 * 1024, 'a') + " VERSION\r\n\r\n",
       414},
      {"headers over the limit", "GET /health VERSION\r\n" + manyHeaders + "\r\n", 431},
      {"one header over the limit",
       "GET /health VERSION\r\nX-Big: " + std::string(17 * 1024, 'b') + "\r\n\r\n", 431},
      {"body over the limit",
       "POST /target/submit VERSION\r\n" + form + "Content-Length: 20000\r\n\r\n" +
           std::string(20000, 'x'),
       413},
      {"fragment in the target", "GET /files/images/stand.jpg#x VERSION\r\n\r\n", 400},
      {"unknown path", "GET /nothing VERSION\r\n\r\n", 404},
      {"well-formed", "GET /health VERSION\r\n\r\n", 200},
  };
  // The last row is the control: it passes through the same rewriting and must get 200, so the
  // refusals can't come from the added headers.
  for (const auto& c : cases) {
    for (const char* version : {"HTTP/1.0", "HTTP/1.1"}) {
      std::string request = c.request;
      // Replaces the first "VERSION", 7 characters long; a case without that word would make
      // replace throw.
      request.replace(request.find("VERSION"), 7, version);
      // The first line break ends the request line, so these headers go in front of the case's own
      // and leave a folded line next to the header it continues.
      request.insert(request.find("\r\n") + 2, "Host: 127.0.0.1\r\nConnection: close\r\n");
      SCOPED_TRACE(std::string(c.what) + " " + version);
      EXPECT_EQ(status(rawExchange(server_->server().port(), request)), c.status);
      EXPECT_EQ(status(rawTlsExchange(server_->server().tlsPort(), request)), c.status) << "HTTPS";
    }
  }
}

TEST_F(StrictRequestTest, Http11WithoutHostIsRefused) {
  // Calls through a function pointer can't use default arguments, so the third one is written out.
  for (auto* exchange : {&rawExchange, &rawTlsExchange}) {
    const int port =
        exchange == &rawExchange ? server_->server().port() : server_->server().tlsPort();
    // HTTP/1.1 makes Host mandatory and HTTP/1.0 does not, hence 400 and then 200 for the same
    // request without it.
    EXPECT_EQ(status(exchange(port, "GET /health HTTP/1.1\r\n\r\n", 3000)), 400);
    EXPECT_EQ(status(exchange(port, "GET /health HTTP/1.0\r\n\r\n", 3000)), 200);
    EXPECT_EQ(status(exchange(
                  port, "GET /health HTTP/1.1\r\nHost: fair\r\nConnection: close\r\n\r\n", 3000)),
              200);
  }
}

TEST_F(StrictRequestTest, NothingAfterARequestBodyIsServedOnItsConnection) {
  // However a proxy in front counts the body, what follows it on the connection is never read
  // as a request: the server closes the connection after every request that carried a body.
  const std::string post =
      "POST /barcode/submit HTTP/1.1\r\nHost: x\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n";
  // These 33 bytes follow a 9-byte body. A reader that believes a length of 70 takes them as body,
  // while one that believes 9 sees a second request.
  const std::string smuggled = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
  // The long length needs 70 bytes but body and GET give 42, so the second request adds padding to
  // complete it. The last one has a single correct length and must still not get its GET served.
  for (const std::string& request : {
           post + "Content-Length: 9\r\nContent-Length: 70\r\n\r\nbarcode=1" + smuggled,
           post + "Content-Length: 70\r\nContent-Length: 9\r\n\r\nbarcode=1" + smuggled +
               std::string(70, 'p'),
           post + "Content-Length: 9\r\nContent-Length: 9\r\n\r\nbarcode=1" + smuggled,
           post +
               "Transfer-Encoding: chunked\r\nContent-Length: "
               "60\r\n\r\n9\r\nbarcode=1\r\n0\r\n\r\n" +
               smuggled,
           post + "Content-Length: 9\r\n\r\nbarcode=1" + smuggled,
       }) {
    SCOPED_TRACE(request.substr(0, 120));
    for (const std::string& answer : {rawExchange(server_->server().port(), request),
                                      rawTlsExchange(server_->server().tlsPort(), request)}) {
      // The health reply's body is "ok", so this text right after a header block would mean the
      // GET was answered.
      EXPECT_EQ(answer.find("\r\n\r\nok"), std::string::npos) << answer;
      // Searching from offset 1 skips the first reply's own status line.
      EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << "a second reply: " << answer;
    }
  }
  // A body-less request keeps its connection.
  std::string two = rawExchange(server_->server().port(), smuggled + smuggled, 1000);
  // Shows that the server does answer two requests sent together, so the single replies above come
  // from the body and not from a lack of pipelining.
  EXPECT_NE(two.find("HTTP/1.1", 1), std::string::npos) << two;
}

}  // namespace
}  // namespace servertest
