// Temporary files that a killed writer leaves behind: the target stays whole, and the clean-up
// removes exactly the leftovers (the store's own name pattern, unlocked, old enough) and nothing a
// live writer or anything else holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/data_folder.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::DataFolder;
using engine::FileStore;
using Clock = std::chrono::system_clock;

std::vector<std::string> tempFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(FileStore::kTempPrefix)) names.push_back(name);
  }
  return names;
}

// A file whose last change lies `age` in the past (in the future for a negative age).
void writeAged(const std::string& path, std::chrono::seconds age) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, "partial", 7), 7);
  ::close(fd);
  const auto when = Clock::to_time_t(Clock::now() - age);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(LeftoverTempFiles, AWriterKilledMidWriteLeavesTheTargetWholeAndItsTempFileIsCleanedUp) {
  testsupport::TempFolder folder;
  const std::string target = folder.str() + "/Prodcuts.json";
  FileStore::writeAllText(target, "old");
  const std::string fresh(4 << 20, 'n');

  int leftovers = 0;
  // A kill may land after a write finished; a few tries make sure one lands mid-write.
  for (int attempt = 0; attempt < 5 && leftovers == 0; ++attempt) {
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (;;) FileStore::writeAllText(target, fresh);
    }
    // Wait until a write is under way, then kill it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (tempFilesIn(folder.str()).empty() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::yield();
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    leftovers = static_cast<int>(tempFilesIn(folder.str()).size());

    const std::string now = FileStore::readAllText(target);
    EXPECT_TRUE(now == "old" || now == fresh) << "torn target of " << now.size() << " bytes";
  }
  ASSERT_GT(leftovers, 0) << "no kill landed mid-write";

  // The next process to start removes them: it started after the writer died.
  EXPECT_EQ(FileStore::removeStaleTempFiles(folder.str(), false, Clock::now()), leftovers);
  EXPECT_TRUE(tempFilesIn(folder.str()).empty());
  const std::string after = FileStore::readAllText(target);
  EXPECT_TRUE(after == "old" || after == fresh);
}

TEST(LeftoverTempFiles, OnlyUnheldFilesOfTheStoresOwnPatternOlderThanTheProcessGo) {
  testsupport::TempFolder root;
  const std::string base = root.str();
  const auto old = std::chrono::hours(1);
  fs::create_directories(base + "/data/Images");
  fs::create_directories(base + "/elsewhere");

  struct Case {
    std::string path;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"/data/.fstmp-abcdefghijk0", true},         // a leftover
      {"/data/Images/.fstmp-abcdefghijk1", true},  // in a subfolder
      {"/.fstmp-abcdefghijk2", true},              // of the settings store, in the root
      {"/data/.fstmp-ABCDEFGHIJKL", false},        // not the pattern: upper case
      {"/data/.fstmp-abc", false},                 // not the pattern: too short
      {"/data/.fstmp-abcdefghijk3x", false},       // not the pattern: too long
      {"/data/photo.fstmp-abcdefghijk4", false},   // not at the start
      {"/elsewhere/.fstmp-abcdefghijk5", false},   // behind a link (below)
      {"/data/.fstmp-abcdefghijk6", false},        // held by a live writer (below)
  };
  for (const auto& c : cases) writeAged(base + c.path, old);
  // A fresh one: changed after this process started, as a writer of this process would be (a
  // minute ahead, clear of the clock's coarse file times).
  const std::string recent = base + "/data/.fstmp-abcdefghijk7";
  writeAged(recent, std::chrono::seconds(-60));
  // Links are neither followed nor removed, also when they carry the pattern.
  fs::create_symlink(base + "/elsewhere", base + "/data/Linked");
  fs::create_symlink(base + "/elsewhere/.fstmp-abcdefghijk5", base + "/data/.fstmp-abcdefghijk8");
  fs::create_directory(base + "/data/.fstmp-abcdefghijk9");
  // A writer in the middle of a long write holds its file locked.
  int held = ::open((base + "/data/.fstmp-abcdefghijk6").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  DataFolder install(base);  // opening the data folder cleans up

  for (const auto& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(base + c.path)), !c.removed) << c.path;
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::is_symlink(base + "/data/Linked"));
  EXPECT_TRUE(fs::is_symlink(base + "/data/.fstmp-abcdefghijk8"));
  EXPECT_TRUE(fs::is_directory(base + "/data/.fstmp-abcdefghijk9"));

  // Once the writer is gone, the next start removes its file.
  ::close(held);
  DataFolder again(base);
  EXPECT_FALSE(fs::exists(base + "/data/.fstmp-abcdefghijk6"));
}

}  // namespace
