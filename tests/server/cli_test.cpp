// The fair-server program as an organiser runs it: import, export, stats, migrate, config
// files, and an import killed half-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "server/content_file.h"
#include "server/store.h"
#include "tests/server/http_client.h"
#include "tests/server/test_content.h"
#include "tests/support/temp_folder.h"

// POSIX leaves this declaration to the program. The tests that spawn the server pass it on, so the
// child gets the test's own environment.
extern char** environ;

namespace servertest {
namespace {

using fairserver::ContentFile;

// exitCode is -1 when the command could not be started or did not end by exiting.
struct Outcome {
  int exitCode;
  std::string output;  // stdout and stderr
};

// Runs the program through the shell and waits for its end. The arguments are not quoted, so a
// path with a space would be split. The pipe is read to its end before pclose, so a long output
// cannot block the program.
Outcome run(const std::string& args) {
  std::string command = std::string(FAIR_SERVER_EXE) + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Gives each test a folder of its own with a config, an import file and the content files. The
// config names its database relative, and the tests open the same file as fair.db in that folder,
// so they rely on such names being taken from the config's place and not from the working
// directory.
class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    TestContent::writeFile(temp_.path() / "fair.json", TestContent::importJson());
    TestContent::writeFile(temp_.path() / "config.json",
                           R"({"db": "sqlite:fair.db", "content": "content", "port": 0})");
  }
  std::string config() const { return "--config " + (temp_.path() / "config.json").string(); }
  std::string path(const char* name) const { return (temp_.path() / name).string(); }

  // Must stay declared before content_, which is built from its path and has to be destroyed
  // first.
  testsupport::TempFolder temp_;
  TestContent content_{temp_.path() / "content"};
};

TEST_F(CliTest, ImportExportStatsAndMigrate) {
  Outcome imported = run(config() + " import " + path("fair.json"));
  EXPECT_EQ(imported.exitCode, 0) << imported.output;
  EXPECT_NE(
      imported.output.find("imported 2 exhibitors, 4 targets, 1 products, 2 articles, 2 buttons"),
      std::string::npos)
      << imported.output;
  EXPECT_EQ(imported.output.find("warning"), std::string::npos) << imported.output;

  Outcome exported = run(config() + " export " + path("out.json"));
  EXPECT_EQ(exported.exitCode, 0) << exported.output;
  // Both sides are parsed before comparing, so the export may differ from the import file in its
  // layout but not in its content.
  EXPECT_EQ(ContentFile::parse(TestContent::readFile(path("out.json"))),
            ContentFile::parse(TestContent::importJson()));
  // Without a file name the export goes to the standard output. run mixes the error stream in, so
  // a stray message there would spoil the parse too.
  Outcome toStdout = run(config() + " export");
  EXPECT_EQ(ContentFile::parse(toStdout.output), ContentFile::parse(TestContent::importJson()));

  {
    // The block closes this store before the program opens the same database for its statistics.
    auto store = fairserver::Store::open("sqlite:" + path("fair.db"), 1);
    store->record({fairserver::Event::Kind::Target, TestContent::kModelTarget, "olmuhle logo", true,
                   1'700'000'000'000});
    // Logo9 is no registered button, and the time in milliseconds is 14 November 2023 in UTC; both
    // show up in the last text expected below.
    store->record({fairserver::Event::Kind::Button, "Logo9", "Logo9", false, 1'700'000'000'000});
  }
  Outcome stats = run(config() + " stats");
  EXPECT_EQ(stats.exitCode, 0);
  for (const char* expected : {"Scans per target (1 in all)", "tgt-model-0001", "olmuhle logo",
                               "Lookups per barcode (0 in all)", "none yet",
                               "Clicks per button (1 in all)", "(not registered, 2023-11-14)"}) {
    EXPECT_NE(stats.output.find(expected), std::string::npos) << expected << "\n" << stats.output;
  }

  Outcome migrate = run(config() + " migrate");
  EXPECT_EQ(migrate.exitCode, 0);
  EXPECT_NE(
      migrate.output.find("schema version " + std::to_string(fairserver::Store::kSchemaVersion)),
      std::string::npos)
      << migrate.output;
}

TEST_F(CliTest, BadImportNamesTheEntryAndChangesNothing) {
  ASSERT_EQ(run(config() + " import " + path("fair.json")).exitCode, 0);
  std::string bad = TestContent::importJson();
  // The 10 is the length of "kind": 11 with its quotes, and the 8 below that of Cine Sur. The
  // first change makes the file invalid; the second is a valid one that would show in the stored
  // content if the import were applied in part.
  bad.replace(bad.find("\"kind\": 11"), 10, "\"kind\": \"eleven\"");
  bad.replace(bad.find("Cine Sur"), 8, "Cine Norte");
  TestContent::writeFile(path("bad.json"), bad);
  Outcome refused = run(config() + " import " + path("bad.json"));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("nothing changed"), std::string::npos) << refused.output;
  // Indexes count from 0, so this is the second target of the first exhibitor.
  EXPECT_NE(refused.output.find("exhibitors[0].targets[1]: \"kind\" must be an integer"),
            std::string::npos)
      << refused.output;
  auto store = fairserver::Store::open("sqlite:" + path("fair.db"), 1);
  EXPECT_EQ(store->loadContent(), ContentFile::parse(TestContent::importJson()));

  // Files that are not there are named but do not stop the import.
  std::filesystem::remove(content_.folder() / "videos/promo.avi");
  Outcome warned = run(config() + " import " + path("fair.json"));
  EXPECT_EQ(warned.exitCode, 0);
  EXPECT_NE(warned.output.find("exhibitors[1].targets[0]: \"asset_video\" videos/promo.avi"),
            std::string::npos)
      << warned.output;
}

TEST_F(CliTest, ConfigMistakesAreNamed) {
  TestContent::writeFile(path("typo.json"), R"({"prot": 8080})");
  Outcome typo = run("--config " + path("typo.json") + " migrate");
  EXPECT_EQ(typo.exitCode, 1);
  EXPECT_NE(typo.output.find("unknown config key \"prot\""), std::string::npos) << typo.output;
  // The value is well-formed JSON of the right type, so only a range check can refuse it.
  TestContent::writeFile(path("range.json"), R"({"limits": {"threads": -1}})");
  Outcome range = run("--config " + path("range.json") + " migrate");
  EXPECT_EQ(range.exitCode, 1);
  EXPECT_NE(range.output.find("limits.threads"), std::string::npos) << range.output;
  // Ports end at 65535.
  Outcome port = run("--port 70000 migrate");
  EXPECT_NE(port.exitCode, 0);
}

// Spawns the server directly instead of using run, which would wait for its end and give no
// process id to signal. The output goes to a file that the test can read while the server is still
// running.
TEST_F(CliTest, ServeStopsCleanlyOnSigterm) {
  const std::string exe = FAIR_SERVER_EXE;
  const std::string cfg = path("config.json"), tls = path("tls"), out = path("serve.out");
  // The pointers lead into the strings above, which must outlive the spawn call. The list has to
  // end with a null pointer. Port 0 lets the system choose a free port, for HTTP through the
  // config and for HTTPS here.
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>("--config"),
                             const_cast<char*>(cfg.c_str()), const_cast<char*>("--tls-self-signed"),
                             const_cast<char*>(tls.c_str()), const_cast<char*>("--tls-port"),
                             const_cast<char*>("0"),         const_cast<char*>("--quiet"),
                             const_cast<char*>("serve"),     nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  std::string printed;
  // Looks every 10 ms, up to 1000 times, so the server has about 10 seconds to print its start
  // message.
  for (int i = 0; i < 1000 && printed.find("Ctrl+C") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    printed = TestContent::readFile(out);
  }
  auto at = printed.find("serving http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << printed;
  // The searched text is 25 characters long, so the port's digits start right behind it, and stoi
  // stops at the first character that is no digit. The check before it matters: without a match
  // there is no position to count from.
  const int port = std::stoi(printed.substr(at + 25));
  EXPECT_NE(printed.find(" and https://127.0.0.1:"), std::string::npos) << printed;
  EXPECT_NE(printed.find("HTTPS certificate " + tls + "/cert.pem"), std::string::npos) << printed;
  std::string answer =
      rawExchange(port, "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(answer.find("200 OK"), std::string::npos);

  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A process that dies of the signal itself does not count as exited, so this holds only if the
  // server caught SIGTERM and ended by itself with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(TestContent::readFile(out).find("fair-server: stopped"), std::string::npos);
}

// Commits a small import and one event, starts a very large import in a child process, kills it
// while the database's log is growing, then opens the database again to see what survived.
TEST_F(CliTest, KillDuringImportLosesNothingCommitted) {
  ASSERT_EQ(run(config() + " import " + path("fair.json")).exitCode, 0);
  {
    // The event is stored before the big import starts, and its time of 42 is looked for again at
    // the end.
    auto store = fairserver::Store::open("sqlite:" + path("fair.db"), 1);
    store->record({fairserver::Event::Kind::Target, TestContent::kImageTarget, "x", true, 42});
  }
  // An import big enough that its transaction spills into the write-ahead log before it ends.
  std::string articles;
  // Each article gets its own barcode and target id: number 0 has 1000000000000 and 10000, number
  // 19999 has 1000000019999 and 29999.
  for (int i = 0; i < 20000; ++i) {
    if (i) articles += ",";
    articles += R"({"barcode":")" + std::to_string(1000000000000 + i) + R"(","target_id":)" +
                std::to_string(10000 + i) + R"(,"name":"Artículo )" + std::to_string(i) +
                R"(","picture":"a/)" + std::to_string(i) + R"(.jpg","tables":{"VN":"t/)" +
                std::to_string(i) + R"(.png"}})";
  }
  TestContent::writeFile(path("big.json"), R"({"articles":[)" + articles + "]}");

  const std::string exe = FAIR_SERVER_EXE;
  const std::string cfg = path("config.json"), big = path("big.json");
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>("--config"),
                             const_cast<char*>(cfg.c_str()), const_cast<char*>("import"),
                             const_cast<char*>(big.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // SQLite keeps the write-ahead log beside the database under its name with -wal added.
  const auto wal = temp_.path() / "fair.db-wal";
  bool midway = false;
  int status = 0;
  for (int i = 0; i < 20000; ++i) {
    std::error_code ec;
    // With the error code a log that does not exist yet is no exception, just a reason to look
    // again.
    auto size = std::filesystem::file_size(wal, ec);
    // A log above 524288 bytes shows that the import is well into its writing. With WNOHANG a
    // result of 0 means that the child is still running, so midway is set only when there is a
    // process left to kill.
    if (!ec && size > 512 * 1024 && ::waitpid(child, &status, WNOHANG) == 0) {
      midway = true;
      break;
    }
    if (::waitpid(child, &status, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (midway) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }

  // Opening the database after the kill lets SQLite recover from the log: committed transactions
  // stay, an unfinished one is dropped.
  auto store = fairserver::Store::open("sqlite:" + path("fair.db"), 1);
  store->migrate();
  auto content = store->loadContent();
  if (midway) {
    // Killed inside the transaction the last committed content is there, whole; killed in the
    // moment after the commit (the log is still large then), the new content is, whole. Never a
    // mix of the two.
    const auto before = ContentFile::parse(TestContent::importJson());
    const auto after = ContentFile::parse(TestContent::readFile(path("big.json")));
    EXPECT_TRUE(content == before || content == after)
        << "the content after the kill is neither the committed one nor the new one whole";
  } else {
    // Without a kill the checks would prove nothing, so the test fails instead of passing
    // silently.
    ADD_FAILURE() << "the import ended before it could be killed; nothing was tested";
  }
  // Holds for both outcomes: an import, finished or not, must leave the recorded events alone.
  ASSERT_EQ(store->stats().size(), 1u);
  EXPECT_EQ(store->stats()[0].firstMs, 42);
}

// Generates the demo fair, imports it to show that it is usable, then searches the bytes of every
// file in its content folder for the target ids and button answers listed in the import file.
TEST_F(CliTest, DemoFairServesNoListOfIdsOrAnswers) {
  const std::string demo = path("demo");
  // (The camera video beside the lists is left out: it is not served, and painting it here
  // would cost more than the rest of the test.)
  const std::string generate =
      std::string(FAIR_DEMO_CONTENT_EXE) + " --quiet --no-camera-video " + demo;
  ASSERT_EQ(std::system(generate.c_str()), 0);
  // The import file and the target and code lists sit beside the served folder.
  for (const char* list : {"import.json", "targets.json", "codes.json"}) {
    EXPECT_TRUE(std::filesystem::exists(temp_.path() / "demo" / list)) << list;
  }
  // The database and content folder come from the command line here, so the fixture's config file
  // plays no part.
  Outcome imported = run("--db sqlite:" + path("demo.db") + " --content " + demo +
                         "/content import " + demo + "/import.json");
  ASSERT_EQ(imported.exitCode, 0) << imported.output;

  // No served file names a target's id or a button's answer.
  auto content = ContentFile::parse(TestContent::readFile(temp_.path() / "demo/import.json"));
  std::vector<std::string> secrets;
  for (const auto& e : content.exhibitors) {
    for (const auto& t : e.targets) secrets.push_back(t.uniqueId);
  }
  for (const auto& b : content.buttons) {
    // The answer is optional; a button without one adds nothing to search for.
    if (b.answer) secrets.push_back(*b.answer);
  }
  // With an empty list the search below would pass without having compared anything.
  ASSERT_FALSE(secrets.empty());
  for (const auto& file :
       std::filesystem::recursive_directory_iterator(temp_.path() / "demo/content")) {
    // The recursive walk also yields the folders themselves, which have no bytes to read.
    if (!file.is_regular_file()) continue;
    const std::string bytes = TestContent::readFile(file.path());
    for (const auto& secret : secrets) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << file.path() << " names " << secret;
    }
  }
}

}  // namespace
}  // namespace servertest
