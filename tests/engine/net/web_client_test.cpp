/*
 * Runs the web client against loopback servers and checks what a caller sees: text, error wording,
 * progress, response code and the kind of failure. A request is started with get or postForm and
 * then moves on while the test keeps calling poll, so the helpers below loop over poll with a
 * deadline instead of blocking. The server's record of requests supplies the other half of the
 * evidence, such as headers, cookies, and client ports that show which connection was used. The
 * TLS cases at the end repeat the pattern with certificates shared by their suite.
 */
#include "engine/net/web_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_fixture.h"
#include "tests/support/test_certificates.h"

namespace {

using namespace std::chrono_literals;
using engine::ErrorForm;
using engine::WebClient;
using engine::WebRequest;
using ::testing::HasSubstr;
using testsupport::HttpFixture;
using testsupport::Reply;

// Drives frames (1 ms apart) until the request is done or `limit` has passed.
bool runUntilDone(WebClient& client, const WebRequest& request,
                  std::chrono::milliseconds limit = 10s) {
  // The steady clock is not moved by changes to the system time. The deadline turns a request that
  // hangs into a failed assertion instead of a test that never ends.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!request.isDone() && std::chrono::steady_clock::now() < end) {
    client.poll();
    // Asks again after the poll, so a request that has just finished is not followed by a needless
    // sleep.
    if (!request.isDone()) std::this_thread::sleep_for(1ms);
  }
  return request.isDone();
}

// Drives frames until the fixture has received `count` requests.
bool runUntilReceived(WebClient& client, const HttpFixture& server, std::size_t count) {
  // The count covers all that the server has received since it started, not just during this call,
  // so a test with earlier requests must include them.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (server.requestCount() < count && std::chrono::steady_clock::now() < end) {
    client.poll();
    std::this_thread::sleep_for(1ms);
  }
  return server.requestCount() >= count;
}

// Each test gets a new server and a new client, so recorded requests, cookies and open connections
// do not carry over from one test to the next.
class WebClientTest : public ::testing::Test {
 protected:
  HttpFixture server;
  WebClient client;  // destroyed before the server
};

TEST_F(WebClientTest, SuccessGivesTextBytesAndNoError) {
  // The explicit length is needed because the data holds a zero byte: built from the literal
  // alone, the string would end after "PNG" with 3 bytes instead of 8.
  const std::string binary("PNG\0\x01\xff\r\n", 8);
  server.route("/hello.txt", Reply{.body = "Hola, feria"});
  server.route("/raw.bin", Reply{.body = binary, .contentType = "application/octet-stream"});

  auto text = client.get(server.url("/hello.txt"), ErrorForm::FileFetch);
  auto raw = client.get(server.url("/raw.bin"), ErrorForm::FileFetch);
  // Nothing has been polled yet, so these lines pin down how a request looks before its first
  // step: not done, no error, code 0 and progress 0, yet already counted as in flight.
  EXPECT_FALSE(text->isDone());
  EXPECT_EQ(text->error(), "");
  EXPECT_EQ(text->responseCode(), 0);
  EXPECT_EQ(text->progress(), 0.0);
  EXPECT_EQ(client.inFlight(), 2u);

  ASSERT_TRUE(runUntilDone(client, *text));
  ASSERT_TRUE(runUntilDone(client, *raw));
  EXPECT_EQ(client.inFlight(), 0u);
  EXPECT_EQ(text->text(), "Hola, feria");
  EXPECT_EQ(text->error(), "");
  EXPECT_EQ(text->responseCode(), 200);
  EXPECT_EQ(text->progress(), 1.0);
  EXPECT_FALSE(text->isNetworkError());
  EXPECT_FALSE(text->isHttpError());
  EXPECT_EQ(text->url(), server.url("/hello.txt"));
  EXPECT_EQ(text->method(), "GET");

  // The size has to be asserted first, because the std::equal call below takes no end for the
  // second range and would read past a shorter reply.
  ASSERT_EQ(raw->bytes().size(), binary.size());
  // Both sides are compared as unsigned bytes. Where char is signed, \xff would be -1 on one side
  // and 255 on the other.
  EXPECT_TRUE(std::equal(binary.begin(), binary.end(), raw->bytes().begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  // Both requests are plain GETs, so it does not matter which of the two reached the server first.
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_THAT(seen[0].header("User-Agent"), ::testing::StartsWith("engine-web/1 libcurl/"));
}

// One reply status with the reason phrase the server sends, and the error text expected for the
// chosen form.
struct StatusCase {
  int status;
  std::string reason;  // sent by the server; "" for the standard one
  ErrorForm form;
  std::string expected;
};

TEST_F(WebClientTest, ErrorStatusesGiveTheTextOfTheirFormAndKeepTheBody) {
  // A standard phrase wins over the one the server sent: 404 with "Nothing Here" still reads "404
  // Not Found". Only 599, which has no standard phrase, shows the server's own words. The Exchange
  // form differs from FileFetch by the leading "HTTP/1.1 ".
  const StatusCase cases[] = {
      {404, "", ErrorForm::FileFetch, "404 Not Found"},
      {404, "", ErrorForm::Exchange, "HTTP/1.1 404 Not Found"},
      {500, "", ErrorForm::FileFetch, "500 Internal Server Error"},
      {500, "", ErrorForm::Exchange, "HTTP/1.1 500 Internal Server Error"},
      {404, "Nothing Here", ErrorForm::FileFetch, "404 Not Found"},
      {418, "Short And Stout", ErrorForm::FileFetch, "418 I'm a teapot"},
      {418, "Short And Stout", ErrorForm::Exchange, "HTTP/1.1 418 I'm a teapot"},
      {599, "Custom Failure", ErrorForm::FileFetch, "599 Custom Failure"},
      {599, "Custom Failure", ErrorForm::Exchange, "HTTP/1.1 599 Custom Failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string body = R"({"data":{"TargetId":7}})";
    // The cases share one path, so each pass relies on the new reply taking the place of the
    // previous one.
    server.route("/status", Reply{.status = c.status, .reason = c.reason, .body = body});
    auto request = client.get(server.url("/status"), c.form);
    ASSERT_TRUE(runUntilDone(client, *request));
    EXPECT_EQ(request->error(), c.expected);
    EXPECT_EQ(request->responseCode(), c.status);
    EXPECT_EQ(request->text(), body);
    // The server did answer, so this counts as an HTTP error and not as a network error, and the
    // body arrived in full, which puts progress at 1.
    EXPECT_TRUE(request->isHttpError());
    EXPECT_FALSE(request->isNetworkError());
    EXPECT_EQ(request->progress(), 1.0);
  }
}

TEST_F(WebClientTest, ProgressRisesBetweenZeroAndOneWhileTheBodyTrickles) {
  // 1000 bytes in pieces of 100, 20 ms apart, take about 200 ms. With a poll roughly every
  // millisecond, values such as 0.1 and 0.2 can be caught on the way.
  server.route("/video.mp4",
               Reply{.body = std::string(1000, 'v'), .trickleChunk = 100, .trickleEvery = 20ms});
  auto request = client.get(server.url("/video.mp4"), ErrorForm::FileFetch);
  std::vector<double> seen;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!request->isDone() && std::chrono::steady_clock::now() < end) {
    client.poll();
    const double p = request->progress();
    // Stores a value only when it changes and only while the request is running, so the final 1.0
    // of a finished request does not get into the list.
    if (!request->isDone() && (seen.empty() || p != seen.back())) seen.push_back(p);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->progress(), 1.0);
  EXPECT_EQ(request->text().size(), 1000u);

  // Splits off the values strictly between 0 and 1. Nine are possible, but pieces may arrive
  // together between two polls, so the test asks for three.
  std::vector<double> between;
  for (double p : seen) {
    EXPECT_GE(p, 0.0);
    EXPECT_LE(p, 1.0);
    if (p > 0.0 && p < 1.0) between.push_back(p);
  }
  // Ten chunks: several distinct fractions must have been seen on the way, in rising order.
  EXPECT_GE(between.size(), 3u);
  // With the order confirmed here, the absence of equal neighbours below means that the fractions
  // rise strictly.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(std::adjacent_find(between.begin(), between.end()) == between.end());
}

TEST_F(WebClientTest, UnknownLengthKeepsProgressAtZeroUntilDone) {
  // A chunked reply announces no total length, so there is nothing to divide the received bytes
  // by.
  server.route("/stream", Reply{.body = std::string(600, 's'),
                                .trickleChunk = 200,
                                .trickleEvery = 20ms,
                                .chunked = true});
  auto request = client.get(server.url("/stream"), ErrorForm::FileFetch);
  bool sawPartialBody = false;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!request->isDone() && std::chrono::steady_clock::now() < end) {
    client.poll();
    // Must come before the checks below: the poll may just have finished the request, and its
    // progress would then be 1 instead of 0.
    if (request->isDone()) break;
    EXPECT_EQ(request->progress(), 0.0);
    // Shows that the text can be read while the transfer is still running, although progress stays
    // at 0.
    if (!request->text().empty()) sawPartialBody = true;
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(request->isDone());
  EXPECT_TRUE(sawPartialBody);
  EXPECT_EQ(request->progress(), 1.0);
  EXPECT_EQ(request->text(), std::string(600, 's'));
}

TEST_F(WebClientTest, FormPostIsEncodedInFieldOrderAndDecodesToTheSameText) {
  server.route("/recibir.php", Reply{.body = "stored"});
  // The values contain the characters that form encoding has to escape. A space becomes "+", so a
  // real "+" must become %2B. The "%" of "%20" becomes %25, giving %2520, or the server would
  // decode it to a space. Ö is two bytes in UTF-8 and gives %C3%96.
  const engine::FormFields fields = {
      {"name", "Stand Ölmühle & Söhne = 1+1"},
      {"id", "a&b=c d+e"},
      {"empty", ""},
      {"barcode", "4006381333931%20/?#"},
  };
  auto request = client.postForm(server.url("/recibir.php"), fields, ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->text(), "stored");
  EXPECT_EQ(request->method(), "POST");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body,
            "name=Stand+%C3%96lm%C3%BChle+%26+S%C3%B6hne+%3D+1%2B1"
            "&id=a%26b%3Dc+d%2Be&empty=&barcode=4006381333931%2520%2F%3F%23");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // libcurl can add "Expect: 100-continue" to a POST and then hold the body back until the server
  // responds or a wait runs out.
  EXPECT_FALSE(seen[0].hasHeader("Expect"));
  // Decoding on the server side must give back the same pairs in the same order, including the one
  // with the empty value.
  EXPECT_EQ(seen[0].formFields(), fields);
}

TEST_F(WebClientTest, PostFailsOnErrorStatusWithTheExchangeForm) {
  server.route("/submit", Reply{.status = 500, .body = "boom"});
  // The form picks the wording for a POST just as it does for a GET, and the body sent with the
  // error stays readable.
  auto request = client.postForm(server.url("/submit"), {{"barcode", "123"}}, ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *request));
  EXPECT_EQ(request->error(), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(request->text(), "boom");
}

TEST_F(WebClientTest, CookiesOfOneClientReturnOnItsLaterRequestsOnly) {
  server.route("/submit", Reply{.body = "ok",
                                .headers = {{"Set-Cookie", "session=abc123; Path=/"},
                                            {"Set-Cookie", "lang=es; Path=/"}}});
  server.route("/record", Reply{.body = "{}"});

  auto post = client.postForm(server.url("/submit"), {{"id", "1"}}, ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *post));
  // Started only after the POST is done, because the cookies must have been received before they
  // can be sent back.
  auto read = client.get(server.url("/record"), ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *read));

  // A second client in the same process must not see the cookies of the first, so each has to keep
  // its own.
  WebClient other;
  auto foreign = other.get(server.url("/record"), ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(other, *foreign));

  // Leaves out the POST to /submit. Entry 0 is the read by the client that received the cookies,
  // entry 1 the read by the other one.
  const auto reads = server.requestsTo("/record");
  ASSERT_EQ(reads.size(), 2u);
  // Comparing as a map ignores the order in which the cookies stood in the header.
  EXPECT_EQ(reads[0].cookies,
            (std::map<std::string, std::string>{{"lang", "es"}, {"session", "abc123"}}));
  EXPECT_TRUE(reads[1].cookies.empty());
  EXPECT_FALSE(reads[1].hasHeader("Cookie"));
}

TEST_F(WebClientTest, RedirectsAreFollowedOnlyToHttp) {
  // This Location has no host, so the client has to resolve it against the address of the request.
  server.route("/old", Reply{.status = 302, .headers = {{"Location", "/new"}}});
  server.route("/new", Reply{.body = "moved here"});
  server.route("/to-file", Reply{.status = 302, .headers = {{"Location", "file:///etc/passwd"}}});

  auto moved = client.get(server.url("/old"), ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(client, *moved));
  EXPECT_EQ(moved->error(), "");
  EXPECT_EQ(moved->responseCode(), 200);
  EXPECT_EQ(moved->text(), "moved here");

  auto toFile = client.get(server.url("/to-file"), ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(client, *toFile));
  // The server did reply with a 302, but following it fails inside the transfer, so the result is
  // a network error and not an HTTP error.
  EXPECT_EQ(toFile->error(), "Unsupported protocol");
  EXPECT_TRUE(toFile->isNetworkError());
  // An entry for root is usual in that file on Unix systems, so its text here would mean that the
  // file had been read.
  EXPECT_THAT(toFile->text(), ::testing::Not(HasSubstr("root:")));
}

TEST_F(WebClientTest, OtherSchemesAreRefusedWithoutTouchingTheTarget) {
  for (const char* url :
       {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
    SCOPED_TRACE(url);
    // Refusal is reported through the request like other failures: get still returns an object,
    // which finishes with an error and response code 0.
    auto request = client.get(url, ErrorForm::FileFetch);
    ASSERT_TRUE(runUntilDone(client, *request));
    EXPECT_EQ(request->error(), "Unsupported protocol");
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(request->text(), "");
    EXPECT_EQ(request->responseCode(), 0);
  }
  auto malformed = client.get("not a url", ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(client, *malformed));
  // Only the kind of failure and the presence of a message are checked, as the wording for a
  // malformed address is not part of what this test fixes.
  EXPECT_TRUE(malformed->isNetworkError());
  EXPECT_NE(malformed->error(), "");
}

TEST_F(WebClientTest, DeadServerGivesTheTransportDescription) {
  const std::string url = "http://127.0.0.1:" + std::to_string(HttpFixture::deadPort()) + "/x.png";
  auto request = client.get(url, ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(client, *request));
  // This is libcurl's own description of the result code, as are the other transport errors
  // expected in these tests, so the strings depend on the wording of the linked library.
  EXPECT_EQ(request->error(), "Couldn't connect to server");
  EXPECT_THAT(request->errorDetail(), HasSubstr("Couldn't connect to server"));
  EXPECT_TRUE(request->isNetworkError());
  EXPECT_FALSE(request->isHttpError());
  EXPECT_EQ(request->responseCode(), 0);
  EXPECT_EQ(request->text(), "");
}

TEST_F(WebClientTest, DroppedConnectionsAreTransportFailures) {
  server.route("/nothing", Reply{.drop = Reply::Drop::BeforeReply});
  // The connection is cut after 400 of the 1000 announced bytes, which is after four pieces of
  // 100. The announced length is what lets the client tell a cut from a normal end.
  server.route("/half", Reply{.body = std::string(1000, 'h'),
                              .trickleChunk = 100,
                              .drop = Reply::Drop::MidBody,
                              .dropAfter = 400});

  auto nothing = client.get(server.url("/nothing"), ErrorForm::FileFetch);
  auto half = client.get(server.url("/half"), ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(client, *nothing));
  ASSERT_TRUE(runUntilDone(client, *half));

  EXPECT_EQ(nothing->error(), "Server returned nothing (no headers, no data)");
  EXPECT_TRUE(nothing->isNetworkError());
  EXPECT_EQ(nothing->responseCode(), 0);

  EXPECT_EQ(half->error(), "Transferred a partial file");
  EXPECT_TRUE(half->isNetworkError());
  EXPECT_FALSE(half->isHttpError());
  // The bytes that came before the cut remain readable, so a caller has to look at the error
  // before using the text.
  EXPECT_EQ(half->text(), std::string(400, 'h'));
  EXPECT_DOUBLE_EQ(half->progress(), 0.4);  // a failed transfer keeps the fraction it reached
}

TEST_F(WebClientTest, StalledServerEndsWithATimeout) {
  // The second limit is the one under test. The server waits 5 s and the loop below gives up after
  // 4 s, so finishing in time can come neither from the reply nor from the 15 s limit.
  client.setTimeouts(15s, 1s);
  server.route("/stall", Reply{.body = "late", .delay = 5s});
  auto request = client.get(server.url("/stall"), ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *request, 4s));
  EXPECT_EQ(request->error(), "Timeout was reached");
  EXPECT_TRUE(request->isNetworkError());
}

TEST_F(WebClientTest, RepliesOverTheLimitFailClearly) {
  // The three replies cover different paths: /big announces 5000 bytes up front, /big-stream
  // announces no length and can only be caught while data arrives, and /fits has exactly 1000
  // bytes, which shows that the limit itself is still allowed.
  client.setMaxReplyBytes(1000);
  server.route("/big", Reply{.body = std::string(5000, 'b')});
  server.route("/big-stream", Reply{.body = std::string(5000, 'b'), .chunked = true});
  server.route("/fits", Reply{.body = std::string(1000, 'f')});

  auto big = client.get(server.url("/big"), ErrorForm::FileFetch);
  auto stream = client.get(server.url("/big-stream"), ErrorForm::FileFetch);
  auto fits = client.get(server.url("/fits"), ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(client, *big));
  ASSERT_TRUE(runUntilDone(client, *stream));
  ASSERT_TRUE(runUntilDone(client, *fits));
  EXPECT_EQ(big->error(), "reply too large");
  EXPECT_EQ(stream->error(), "reply too large");
  // How much was kept before the failure is left open; it just may not exceed the limit.
  EXPECT_LE(stream->text().size(), 1000u);
  EXPECT_EQ(fits->error(), "");
  EXPECT_EQ(fits->text().size(), 1000u);
}

TEST_F(WebClientTest, PollNeverWaitsForASlowServer) {
  server.route("/slow", Reply{.body = "finally", .delay = 2s});
  auto request = client.get(server.url("/slow"), ErrorForm::Exchange);
  // Waits until the server holds the request, so that the polls below fall into the time in which
  // there is nothing to receive.
  ASSERT_TRUE(runUntilReceived(client, server, 1));
  // The server holds its reply for 2 s. If poll() waited for the network even briefly, these
  // calls would outlast that and the request would be done by the end of the loop.
  int polls = 0;
  // There is no sleep in this loop on purpose: a wait of just 1 ms in each call would add up to
  // 2000 x 1 ms = 2 s, the whole delay of the server.
  for (; polls < 2000; ++polls) {
    client.poll();
    if (request->isDone()) break;
  }
  EXPECT_EQ(polls, 2000);
  EXPECT_FALSE(request->isDone());
  EXPECT_EQ(client.inFlight(), 1u);
  EXPECT_EQ(request->error(), "");
}

TEST_F(WebClientTest, ReleasingARunningRequestCancelsIt) {
  server.route("/slow", Reply{.body = "never read", .delay = 5s});
  auto request = client.get(server.url("/slow"), ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilReceived(client, server, 1));
  // Drops the test's reference in the middle of the transfer. The count is read before the next
  // poll, so the release itself has to take the request out of flight.
  request.reset();
  EXPECT_EQ(client.inFlight(), 0u);
  // Polling once more checks that the client copes with a request object that has been given up.
  client.poll();

  // The client goes on working after the cancel.
  server.route("/after", Reply{.body = "next"});
  auto next = client.get(server.url("/after"), ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(client, *next));
  EXPECT_EQ(next->text(), "next");
}

// Uses plain TEST instead of the fixture class, because the client has to be destroyed in the
// middle of the test while the server goes on running.
TEST(WebClientLifetime, RequestsOutlivingTheClientEndAsAborted) {
  HttpFixture server;
  server.route("/slow", Reply{.body = "late", .delay = 5s});
  server.route("/fast", Reply{.body = "quick"});
  // Declared outside the block so that both requests are still held after the client is gone.
  std::shared_ptr<WebRequest> slow, fast;
  {
    WebClient client;
    fast = client.get(server.url("/fast"), ErrorForm::FileFetch);
    // The fast request is finished before the slow one starts, so a count of 2 further down can
    // only mean that the slow one has arrived.
    ASSERT_TRUE(runUntilDone(client, *fast));
    slow = client.get(server.url("/slow"), ErrorForm::FileFetch);
    ASSERT_TRUE(runUntilReceived(client, server, 2));
  }
  // No poll happens after the block, so the end of the client must itself have marked the request
  // as done. Otherwise a caller waiting on isDone would wait forever.
  EXPECT_TRUE(slow->isDone());
  EXPECT_EQ(slow->error(), "Request aborted");
  EXPECT_TRUE(slow->isNetworkError());
  EXPECT_EQ(fast->text(), "quick");  // finished requests keep their reply
}

TEST_F(WebClientTest, ManyRequestsAtOnceEachGetTheirOwnReplyAndReuseConnections) {
  constexpr int kCount = 24;
  for (int i = 0; i < kCount; ++i)
    server.route("/item/" + std::to_string(i), Reply{.body = "item " + std::to_string(i)});
  // The client's port tells its connections apart: two requests arriving from the same port came
  // over the same connection.
  std::set<int> firstWavePorts;
  for (int wave = 0; wave < 2; ++wave) {
    SCOPED_TRACE(wave);
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (int i = 0; i < kCount; ++i)
      requests.push_back(
          client.get(server.url("/item/" + std::to_string(i)), ErrorForm::FileFetch));
    // The requests count as in flight as soon as get returns, before the first poll.
    EXPECT_EQ(client.inFlight(), std::size_t{kCount});
    for (int i = 0; i < kCount; ++i) {
      // Waiting for one request also moves the others along, as they share the client, so later
      // passes of this loop often find theirs already done.
      ASSERT_TRUE(runUntilDone(client, *requests[i]));
      EXPECT_EQ(requests[i]->text(), "item " + std::to_string(i));
    }
    EXPECT_EQ(client.inFlight(), 0u);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), std::size_t{kCount} * (wave + 1));
    // The server's record keeps growing, so each wave looks only at its own part: entries 0 to 23
    // for the first and 24 to 47 for the second.
    for (std::size_t i = std::size_t{kCount} * wave; i < seen.size(); ++i) {
      if (wave == 0)
        firstWavePorts.insert(seen[i].clientPort);
      else  // the second wave runs on connections the first one opened
        EXPECT_EQ(firstWavePorts.count(seen[i].clientPort), 1u) << seen[i].path;
    }
  }
}

TEST_F(WebClientTest, SequentialRequestsShareOneConnection) {
  server.route("/a", Reply{.body = "a"});
  for (int i = 0; i < 5; ++i) {
    auto request = client.get(server.url("/a"), ErrorForm::FileFetch);
    // Each request must finish before the next begins. Overlapping ones could need a second
    // connection and so a second port.
    ASSERT_TRUE(runUntilDone(client, *request));
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 5u);
  for (const auto& r : seen) EXPECT_EQ(r.clientPort, seen[0].clientPort);
}

// Finished requests leave their easy handles to the next ones: nothing of a request (method,
// body, headers, reply limit, a failure) may reach a later one.
TEST_F(WebClientTest, LaterRequestsCarryNothingOfEarlierOnes) {
  server.route("/submit", Reply{.body = "stored"});
  server.route("/record", Reply{.body = "{}"});
  server.route("/big", Reply{.body = std::string(100, 'b')});

  // The POST comes first so that its method, body and content type are what could leak into the
  // GET that follows.
  auto post = client.postForm(server.url("/submit"), {{"id", "7"}}, ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *post));
  auto read = client.get(server.url("/record"), ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *read));
  EXPECT_EQ(read->error(), "");
  EXPECT_EQ(read->method(), "GET");

  // A limit of 10 bytes makes the 100-byte reply fail. The same route is read again once the
  // default is back, to show that neither the limit nor the failure sticks.
  client.setMaxReplyBytes(10);
  auto tooBig = client.get(server.url("/big"), ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(client, *tooBig));
  EXPECT_EQ(tooBig->error(), "reply too large");
  client.setMaxReplyBytes(WebClient::kDefaultMaxReplyBytes);
  auto big = client.get(server.url("/big"), ErrorForm::FileFetch);
  auto dead = client.get("http://127.0.0.1:" + std::to_string(HttpFixture::deadPort()) + "/x",
                         ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(client, *big));
  ASSERT_TRUE(runUntilDone(client, *dead));
  // Runs after both a success and a refused connection, so leftover error text would show up in
  // error or errorDetail.
  auto after = client.get(server.url("/record"), ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *after));

  EXPECT_EQ(big->error(), "");
  EXPECT_EQ(big->text(), std::string(100, 'b'));
  EXPECT_EQ(dead->error(), "Couldn't connect to server");
  EXPECT_EQ(after->error(), "");
  EXPECT_EQ(after->errorDetail(), "");
  EXPECT_EQ(after->text(), "{}");
  const auto reads = server.requestsTo("/record");
  ASSERT_EQ(reads.size(), 2u);
  // The first of these reads follows the POST and the second follows the failures; neither may
  // carry a body or the headers that describe one.
  for (const auto& r : reads) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.body, "");
    EXPECT_FALSE(r.hasHeader("Content-Type"));
    EXPECT_FALSE(r.hasHeader("Content-Length"));
  }
}

// Servers and clients are made inside the tests because each needs its own certificate or CA
// setting. Only the certificates are shared: they are created once before the first test of the
// suite and deleted after the last.
class WebClientTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certificates = new testsupport::TestCertificates(); }
  static void TearDownTestSuite() {
    delete certificates;
    certificates = nullptr;
  }
  // Builds the options for an HTTPS server. The key has to belong to the certificate, so callers
  // pass the two files of one pair.
  static HttpFixture::Options serving(const std::string& cert, const std::string& key) {
    return {.certFile = cert, .keyFile = key};
  }
  static testsupport::TestCertificates* certificates;
};
testsupport::TestCertificates* WebClientTlsTest::certificates = nullptr;

TEST_F(WebClientTlsTest, ServerSignedByTheAddedCaIsTrusted) {
  HttpFixture server(serving(certificates->serverCertFile(), certificates->serverKeyFile()));
  server.route("/secure", Reply{.body = "secret stand"});
  WebClient client;
  client.setCaFile(certificates->caFile());
  // Makes sure the test really runs over TLS, since the requests below would also succeed over
  // plain HTTP.
  EXPECT_THAT(server.baseUrl(), ::testing::StartsWith("https://127.0.0.1:"));

  auto byAddress = client.get(server.url("/secure"), ErrorForm::Exchange);
  auto byName = client.get("https://localhost:" + std::to_string(server.port()) + "/secure",
                           ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *byAddress));
  ASSERT_TRUE(runUntilDone(client, *byName));
  EXPECT_EQ(byAddress->error(), "");
  EXPECT_EQ(byAddress->text(), "secret stand");
  EXPECT_EQ(byName->error(), "");
  EXPECT_EQ(byName->text(), "secret stand");
}

// A connection or TLS session kept from a trusted exchange does not let a later request skip
// verification once the extra CA is no longer trusted.
TEST_F(WebClientTlsTest, DroppingTheAddedCaAppliesToLaterRequests) {
  HttpFixture server(serving(certificates->serverCertFile(), certificates->serverKeyFile()));
  server.route("/secure", Reply{.body = "secret stand"});
  WebClient client;
  client.setCaFile(certificates->caFile());
  auto trusted = client.get(server.url("/secure"), ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *trusted));
  // A failure here would leave no connection or session behind, and the second half of the test
  // would then prove nothing.
  ASSERT_EQ(trusted->error(), "");

  // From here on the same client works without the added CA, while a connection from the first
  // exchange may still be open.
  client.setCaFile("");
  auto refused = client.get(server.url("/secure"), ErrorForm::Exchange);
  ASSERT_TRUE(runUntilDone(client, *refused));
  EXPECT_EQ(refused->error(), "SSL peer certificate or SSH remote key was not OK");
  EXPECT_EQ(refused->text(), "");
  // The one recorded request is the first. The second ended during the TLS handshake, before any
  // HTTP was sent.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(WebClientTlsTest, UntrustedOrMismatchedCertificatesAreRefused) {
  HttpFixture trusted(serving(certificates->serverCertFile(), certificates->serverKeyFile()));
  HttpFixture selfSigned(
      serving(certificates->selfSignedCertFile(), certificates->selfSignedKeyFile()));
  HttpFixture wrongHost(
      serving(certificates->wrongHostCertFile(), certificates->wrongHostKeyFile()));
  for (auto* server : {&trusted, &selfSigned, &wrongHost}) server->route("/x", Reply{.body = "x"});

  WebClient withoutCa;  // only the system's CAs
  WebClient withCa;
  withCa.setCaFile(certificates->caFile());

  // Each request fails for a different reason: a signer the client does not know, a certificate
  // that signed itself, and a certificate made out for another host.
  auto noCa = withoutCa.get(trusted.url("/x"), ErrorForm::FileFetch);
  auto self = withCa.get(selfSigned.url("/x"), ErrorForm::FileFetch);
  auto host = withCa.get(wrongHost.url("/x"), ErrorForm::FileFetch);
  ASSERT_TRUE(runUntilDone(withoutCa, *noCa));
  ASSERT_TRUE(runUntilDone(withCa, *self));
  ASSERT_TRUE(runUntilDone(withCa, *host));

  for (const auto* r : {noCa.get(), self.get(), host.get()}) {
    SCOPED_TRACE(r->url());
    EXPECT_TRUE(r->isNetworkError());
    // libcurl describes all three failures with the same sentence, so the cause can only be told
    // from errorDetail, which is checked after the loop.
    EXPECT_EQ(r->error(), "SSL peer certificate or SSH remote key was not OK");
    EXPECT_EQ(r->text(), "");
    EXPECT_EQ(r->responseCode(), 0);
  }
  EXPECT_THAT(noCa->errorDetail(), HasSubstr("certificate"));
  EXPECT_THAT(self->errorDetail(), HasSubstr("self-signed"));
  // The detail names the host that was asked for, which shows that the name check failed and not
  // the check of the signer.
  EXPECT_THAT(host->errorDetail(), HasSubstr("127.0.0.1"));
  // No request reached a handler.
  EXPECT_EQ(trusted.requestCount() + selfSigned.requestCount() + wrongHost.requestCount(), 0u);
}

}  // namespace
