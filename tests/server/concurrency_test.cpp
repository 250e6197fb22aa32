// Many phones at once: each client's record read must answer its own last post, never another
// client's, on both databases.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "server/content_file.h"
#include "tests/server/database_test.h"
#include "tests/server/http_client.h"
#include "tests/server/running_server.h"
#include "tests/server/test_content.h"

namespace servertest {
namespace {

class ConcurrencyTest : public DatabaseTest {};

// Imports one target for each client, releases all threads together and counts wrong answers, then
// checks that the database recorded each post.
TEST_P(ConcurrencyTest, TwoHundredClientsEachReadTheirOwnTarget) {
  constexpr int kClients = 200;
  constexpr int kRounds = 3;
  TestContent content(temp_.path() / "content");
  RunningServer server(RunningServer::settings(db_, content.folder()));
  server.store().replaceContent(fairserver::ContentFile::parse(TestContent::bulkJson(kClients)));

  // The threads add to these atomics, and the expectations read them after the joins, when the
  // counts are final.
  std::atomic<int> mismatches{0}, failures{0};
  std::atomic<int> ready{0};
  // Each thread reports in through ready and spins on this flag, so slow thread start-up does not
  // spread the requests out.
  std::atomic<bool> go{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // c is copied because the loop changes it while earlier threads run; the captured references
    // stay valid because the threads are joined below.
    clients.emplace_back([&, c] {
      HttpClient phone;
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        // Each round a client scans another target, so a stale or shared answer shows.
        int target = (c + round * 37) % kClients;
        // Client 190 posts bulk-190, then bulk-27 (227 % 200), then bulk-64 (264 % 200), and
        // expects the ids 1190, 1027 and 1064 back.
        HttpReply post = phone.postForm(
            server.url("/target/submit"),
            {{"id", "bulk-" + std::to_string(target)}, {"name", "bulk " + std::to_string(target)}});
        HttpReply record = phone.get(server.url("/record"));
        if (post.status != 200 || record.status != 200) {
          failures.fetch_add(1);
          continue;
        }
        // With exceptions off, bad JSON gives a discarded value; a parse exception leaving the
        // thread function would end the whole test program.
        auto parsed = nlohmann::json::parse(record.body, nullptr, false);
        if (parsed.is_discarded() || parsed["data"]["TargetId"] != 1000 + target) {
          mismatches.fetch_add(1);
        }
      }
    });
  }
  while (ready.load() < kClients) std::this_thread::yield();
  go.store(true);
  for (auto& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);

  std::int64_t scans = 0;
  for (const auto& row : server.store().stats()) scans += row.count;
  // 200 clients with 3 posts each must add up to 600, so a count lost between simultaneous posts
  // shows here.
  EXPECT_EQ(scans, kClients * kRounds);
}

FAIR_BOTH_DATABASES(ConcurrencyTest);

}  // namespace
}  // namespace servertest
