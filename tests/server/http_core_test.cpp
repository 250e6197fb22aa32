// The HTTP core on its own, with handlers the test controls: what a client hears when the
// blocking work is more than the worker threads and their queue can take.
#include "server/http_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/server/http_client.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using fairserver::HttpCore;
using fairserver::HttpReply;
using fairserver::HttpRequest;

TEST(HttpCoreTest, AFullWorkerQueueAnswersBusyWithRetryAfter) {
  fairserver::Limits limits;
  limits.maxQueued = 1;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls{0};
  HttpCore::Handlers handlers;
  handlers.quick = [](const HttpRequest&) -> std::optional<HttpReply> { return std::nullopt; };
  handlers.slow = [&](const HttpRequest&) {
    if (calls++ == 0) {
      entered.set_value();
      released.wait();
    }
    return HttpReply::text(200, "done");
  };
  handlers.failure = [](std::exception_ptr) { return HttpReply::text(500, "failed"); };
  // One loop, one worker thread, one waiting place.
  HttpCore core(limits, 1, 1, handlers);
  const int port = core.listen("127.0.0.1", 0, nullptr);
  core.start();

  const std::string request = "GET /work HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  auto busyWorker =
      std::async(std::launch::async, [&] { return rawExchange(port, request, 5000); });
  ASSERT_EQ(entered.get_future().wait_for(3s), std::future_status::ready);
  auto waiting = std::async(std::launch::async, [&] { return rawExchange(port, request, 5000); });
  std::this_thread::sleep_for(200ms);  // the second request takes the one waiting place

  const std::string refused = rawExchange(port, request, 3000);
  EXPECT_EQ(refused.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refused;
  std::string lower = refused;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("\r\nretry-after: 1\r\n"), std::string::npos) << refused;

  // Nothing that was taken is lost: both accepted requests are answered once the work goes on.
  release.set_value();
  for (auto* answer : {&busyWorker, &waiting}) {
    const std::string a = answer->get();
    EXPECT_EQ(a.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << a;
  }
  EXPECT_EQ(calls.load(), 2);
  core.stop(1000ms);
}

}  // namespace
}  // namespace servertest
