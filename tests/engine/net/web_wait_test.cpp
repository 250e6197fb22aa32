// Waiting between frames: the web stack sleeps on its sockets and moves transfers along, tells
// when a reply is in, and a request is still marked done only by the frame's poll.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/net/web_client.h"
#include "tests/support/http_fixture.h"

namespace {

using namespace std::chrono_literals;
using engine::ErrorForm;
using engine::WebClient;
using testsupport::HttpFixture;
using testsupport::Reply;

TEST(WebWait, WaitsMoveATransferAlongAndTheNextPollMarksItDone) {
  HttpFixture server;
  server.route("/kib", Reply{.body = std::string(1024, 'k')});
  WebClient client;
  auto request = client.get(server.url("/kib"), ErrorForm::FileFetch);
  client.poll();  // the poll phase of the frame that started it
  // Between frames: waits only, as a paced host does. They may finish the transfer, but do not
  // mark it done.
  bool finished = false;
  for (int i = 0; i < 200 && !finished; ++i) finished = client.waitForActivity(10ms);
  ASSERT_TRUE(finished) << "the reply never came in";
  EXPECT_FALSE(request->isDone());
  EXPECT_TRUE(client.waitForActivity(10ms));  // still waiting for the poll
  EXPECT_EQ(server.requestCount(), 1u);
  client.poll();
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->text(), std::string(1024, 'k'));
  // With nothing running it only sleeps, for at most what it is given.
  EXPECT_FALSE(client.waitForActivity(1ms));
  EXPECT_FALSE(client.waitForActivity(std::chrono::microseconds(300)));
}

}  // namespace
