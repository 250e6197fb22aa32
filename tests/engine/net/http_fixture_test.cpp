// The loopback server that the web request tests rely on, checked with plain libcurl calls.
#include "tests/support/http_fixture.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using testsupport::HttpFixture;
using testsupport::Reply;

struct Exchange {
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string statusLine;
  std::string headers;
  std::string body;
};

// libcurl delivers headers and body in pieces, so each call appends. Returning a number other than
// the one handed in would make libcurl fail the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Exchange perform(const std::string& url, bool head = false) {
  Exchange x;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals, which matters because one test calls this from a second
  // thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &x.body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &x.headers);
  if (head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  x.result = curl_easy_perform(easy);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &x.status);
  curl_easy_cleanup(easy);
  // The status line is the first header line. With no headers, find gives npos and the result is
  // an empty string.
  x.statusLine = x.headers.substr(0, x.headers.find("\r\n"));
  return x;
}

TEST(HttpFixture, SendsScriptedStatusLinesHeadersAndBodies) {
  HttpFixture server;
  server.route("/teapot", Reply{.status = 418, .reason = "Short And Stout", .body = "tea"});
  server.route("/plain", Reply{.status = 404, .body = "none", .headers = {{"X-Extra", "1"}}});

  const Exchange teapot = perform(server.url("/teapot"));
  EXPECT_EQ(teapot.result, CURLE_OK);
  EXPECT_EQ(teapot.statusLine, "HTTP/1.1 418 Short And Stout");
  EXPECT_EQ(teapot.body, "tea");

  // The query takes no part in finding the route, but it is kept in the recorded target, as
  // checked below.
  const Exchange plain = perform(server.url("/plain?x=1"));
  EXPECT_EQ(plain.statusLine, "HTTP/1.1 404 Not Found");
  EXPECT_NE(plain.headers.find("X-Extra: 1\r\n"), std::string::npos);
  EXPECT_EQ(plain.body, "none");

  const Exchange head = perform(server.url("/plain"), true);
  EXPECT_EQ(head.status, 404);
  EXPECT_EQ(head.body, "");

  const Exchange unrouted = perform(server.url("/nowhere"));
  EXPECT_EQ(unrouted.status, 404);

  // Each perform call blocks until its exchange ends, so the order is fixed: teapot, plain with
  // query, HEAD, and the unrouted path, which is recorded as well.
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].path, "/plain");
  EXPECT_EQ(seen[1].target, "/plain?x=1");
  EXPECT_EQ(seen[2].method, "HEAD");
}

TEST(HttpFixture, StopsAtOnceWhileAReplyIsDelayedAndARequestWaits) {
  auto server = std::make_unique<HttpFixture>();
  server->route("/slow", Reply{.body = "late", .delay = std::chrono::seconds(30)});
  // Built before the thread starts, so the client thread works on a string and never touches the
  // server object while it is being destroyed.
  const std::string url = server->url("/slow");
  std::thread client([&] {
    const Exchange x = perform(url);
    EXPECT_NE(x.result, CURLE_OK);  // the connection is closed, no reply
  });
  while (server->requestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.reset();  // would sit out the 30 s delay if the stop did not cut it short
  // Comes after the reset, because perform returns early only once the connection is closed. A
  // std::thread destroyed while still joinable would end the program.
  client.join();
}

TEST(HttpFixture, DeadPortRefusesConnections) {
  const Exchange x = perform("http://127.0.0.1:" + std::to_string(HttpFixture::deadPort()) + "/");
  EXPECT_EQ(x.result, CURLE_COULDNT_CONNECT);
}

}  // namespace
