/*
 * Tests FileStore on a real file system: a write replaces the whole file or leaves the old one,
 * createIfAbsent lets one creator win, and failures raise IoError with the path and the reason.
 * The tests for kills, size limits and races fork child processes, so that a signal or a resource
 * limit does not hit the test runner, and learn the outcome through exit codes, pipes and the
 * files themselves. Listing the folder afterwards shows whether temporary files stayed behind.
 */
#include "engine/storage/file_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/failures.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::FileStore;
using engine::IoError;
using testing::HasSubstr;

namespace fs = std::filesystem;

// Bare names in a set, so comparisons do not depend on the order in which the directory is read.
std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

bool isTempName(const std::string& name) {
  return name.starts_with(FileStore::kTempPrefix);
}

// Runs `body` in a child process and returns its exit status (or 128 + signal).
template <typename Body>
int inChild(Body body) {
  pid_t child = fork();
  // _exit skips exit handlers and stdio flushing, so the child neither prints buffered test output
  // a second time nor runs clean-up that belongs to the parent.
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  // A signal is reported the way shells do it: SIGKILL is 9 and gives 137, clear of the small
  // codes the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class FileStoreTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder.str() + "/" + name; }
  testsupport::TempFolder folder;
};

TEST_F(FileStoreTest, WritesReplaceTheWholeFileAndReadBack) {
  std::string file = path("record");
  FileStore::writeAllText(file, "a long first content");
  // Shorter than the first text, so an overwrite in place that did not cut the file would leave a
  // visible tail.
  FileStore::writeAllText(file, "short");
  EXPECT_EQ(FileStore::readAllText(file), "short");

  // Zero bytes, 255, newline and carriage return would suffer in code that stops at a NUL or
  // treats the content as text.
  std::vector<std::uint8_t> bytes = {0, 255, 10, 13, 0, 7};
  FileStore::writeAllBytes(file, bytes);
  EXPECT_EQ(FileStore::readAllBytes(file), bytes);
  FileStore::writeAllText(file, "");
  EXPECT_EQ(FileStore::readAllText(file), "");
  EXPECT_TRUE(FileStore::fileExists(file));
  EXPECT_FALSE(FileStore::folderExists(file));
  EXPECT_EQ(entriesOf(folder.str()), std::set<std::string>{"record"});
}

TEST_F(FileStoreTest, FailuresNameThePathAndTheReasonAndLeaveNoTemporaryFile) {
  try {
    FileStore::readAllText(path("missing"));
    FAIL() << "no failure";
  } catch (const IoError& error) {
    EXPECT_THAT(error.what(), HasSubstr(path("missing")));
    EXPECT_THAT(error.what(), HasSubstr("No such file or directory"));
  }
  EXPECT_THROW(FileStore::readAllText(folder.str()), IoError);

  try {
    FileStore::writeAllText(path("no/such/folder/file"), "x");
    FAIL() << "no failure";
  } catch (const IoError& error) {
    EXPECT_THAT(error.what(), HasSubstr(path("no/such/folder/file")));
  }

  // A folder has the target's name: the write fails and the folder keeps its content.
  FileStore::createFolder(path("taken"));
  FileStore::writeAllText(path("taken/inside"), "kept");
  try {
    FileStore::writeAllText(path("taken"), "x");
    FAIL() << "no failure";
  } catch (const IoError& error) {
    EXPECT_THAT(error.what(), HasSubstr("Is a directory"));
  }
  EXPECT_EQ(FileStore::readAllText(path("taken/inside")), "kept");
  EXPECT_EQ(entriesOf(folder.str()), std::set<std::string>{"taken"});
}

TEST_F(FileStoreTest, AFullDiskFailsTheWriteAndKeepsTheOldContent) {
  std::string file = path("outcome");
  FileStore::writeAllText(file, "old");
  // The file size limit stands in for a full disk: writes fail with EFBIG past 4 KiB.
  int status = inChild([&] {
    // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, which the
    // store can report as an ordinary failure.
    signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 4096 bytes, and an unprivileged process cannot raise a hard
    // limit again, so this must stay in the child. The text of 1 << 20 bytes is 256 times as long.
    rlimit limit{4096, 4096};
    // 10 marks a limit that could not be set, apart from 1 for a wrong number of failures.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    std::string big(1 << 20, 'n');
    int failures = 0;
    try {
      FileStore::writeAllText(file, big);
    } catch (const IoError& error) {
      // The message must hold the target's full path; naming only the temporary file would not
      // count.
      if (std::string(error.what()).find(file) != std::string::npos) ++failures;
    }
    try {
      FileStore::createIfAbsent(path("cached.png"), big);
    } catch (const IoError&) {
      ++failures;
    }
    return failures == 2 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FileStore::readAllText(file), "old");
  // cached.png is missing too: a failed create leaves nothing under the target's name.
  EXPECT_EQ(entriesOf(folder.str()), std::set<std::string>{"outcome"});
}

// A writer is killed again and again while it replaces a file with one of two large contents.
// Whatever moment the kill hits, the file holds a complete content, and anything else left in the
// folder is a temporary file that never has the file's name.
TEST_F(FileStoreTest, AKilledWriterLeavesTheOldOrTheNewContentNeverATornFile) {
  const std::string file = path("settings.json");
  // Different letters and lengths (3 MiB of a, 2 MiB of b) make a mixed or shortened file unequal
  // to both.
  const std::string first(3 << 20, 'a');
  const std::string second(2 << 20, 'b');
  FileStore::writeAllText(file, "initial");
  std::set<std::string> seen;
  for (int round = 0; round < 16; ++round) {
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
      close(done[0]);
      for (long i = 0;; ++i) {
        // Even counts write the first content and odd counts the second, so the file holds a after
        // one finished write and b after two.
        FileStore::writeAllText(file, i % 2 ? second : first);
        // Sent after writeAllText has returned, so one byte stands for one finished replacement.
        if (write(done[1], "w", 1) != 1) _exit(1);
      }
    }
    // With the parent's copy closed, read returns 0 if the child dies early, and the assertion
    // below fails instead of blocking.
    close(done[1]);
    // Let the child finish a varying number of writes, then kill it in the middle of the next.
    char byte;
    // Waits for one, two or three bytes in turn: in round 4, 4 % 3 is 1, so the loop reads for i =
    // 0 and i = 1, two finished writes.
    for (int i = 0; i <= round % 3; ++i) ASSERT_EQ(read(done[0], &byte, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(done[0]);
    // A child that left through _exit(1) or died of another signal did not meet the kill this test
    // is about.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer failed itself";

    std::string content = FileStore::readAllText(file);
    ASSERT_TRUE(content == first || content == second)
        << "torn file of " << content.size() << " bytes";
    seen.insert(content.substr(0, 1));
    for (const auto& name : entriesOf(folder.str()))
      EXPECT_TRUE(name == "settings.json" || isTempName(name)) << name;
  }
  // Both letters must turn up over the 16 rounds, so a file stuck at one content would fail here.
  EXPECT_EQ(seen.size(), 2u);
  FileStore::writeAllText(file, "after");
  EXPECT_EQ(FileStore::readAllText(file), "after");
}

TEST_F(FileStoreTest, CreateIfAbsentNeverReplaces) {
  std::string file = path("picture.png");
  EXPECT_TRUE(FileStore::createIfAbsent(file, "first"));
  EXPECT_FALSE(FileStore::createIfAbsent(file, "second"));
  std::vector<std::uint8_t> bytes = {1, 2, 3};
  EXPECT_FALSE(FileStore::createIfAbsent(file, bytes));
  EXPECT_EQ(FileStore::readAllText(file), "first");
  EXPECT_TRUE(FileStore::createIfAbsent(path("other.png"), bytes));
  EXPECT_EQ(FileStore::readAllBytes(path("other.png")), bytes);
  EXPECT_EQ(entriesOf(folder.str()), (std::set<std::string>{"other.png", "picture.png"}));
}

// Several processes download the same picture at once: exactly one creates the file, and the file
// holds exactly that writer's bytes.
TEST_F(FileStoreTest, RacingCreatorsLeaveExactlyOneWritersBytes) {
  constexpr int kWriters = 6;
  for (int round = 0; round < 8; ++round) {
    const std::string file = path("race" + std::to_string(round) + ".jpg");
    // This pipe is a start gate: the children block on reading it until the parent has forked them
    // all and closes the write end, so they begin at nearly the same moment.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
      pid_t child = fork();
      if (child == 0) {
        // A pipe reports its end only when every copy of the write end is closed, so a child that
        // kept its own copy would block in read forever.
        close(go[1]);
        char byte;
        if (read(go[0], &byte, 1) != 0) _exit(2);  // returns when the parent closes its end
        // Each writer fills 512 KiB with its own letter, from A for writer 0 to F for writer 5, so
        // the content tells who wrote it and a blend matches nobody.
        std::string bytes(512 << 10, static_cast<char>('A' + writer));
        try {
          // 10 means this writer created the file and 20 that it was already there. A 3 reports an
          // exception, which must not unwind into the parent's test code.
          _exit(FileStore::createIfAbsent(file, bytes) ? 10 : 20);
        } catch (...) {
          _exit(3);
        }
      }
      children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    std::vector<int> winners;
    for (int writer = 0; writer < kWriters; ++writer) {
      int status = 0;
      waitpid(children[writer], &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      int code = WEXITSTATUS(status);
      ASSERT_TRUE(code == 10 || code == 20) << "writer exit " << code;
      if (code == 10) winners.push_back(writer);
    }
    ASSERT_EQ(winners.size(), 1u);
    EXPECT_EQ(FileStore::readAllText(file),
              std::string(512 << 10, static_cast<char>('A' + winners[0])));
  }
  for (const auto& name : entriesOf(folder.str())) EXPECT_FALSE(isTempName(name)) << name;
}

TEST_F(FileStoreTest, CacheFilePathRefusesNamesThatLeaveTheFolder) {
  struct Case {
    std::string name;
    std::string reason;
  };
  // The last entry gives its length, 8, because a string made from the literal alone would end
  // after "pic". The expected message shows the NUL as \x00.
  const std::vector<Case> refused = {
      {"", "invalid cache file name \"\": it is empty"},
      {".", "invalid cache file name \".\": it names the folder itself"},
      {"..", "invalid cache file name \"..\": it would leave the folder"},
      {"../secret", "invalid cache file name \"../secret\": it would leave the folder"},
      {"a/b.png", "invalid cache file name \"a/b.png\": it would leave the folder"},
      {"/etc/passwd", "invalid cache file name \"/etc/passwd\": it would leave the folder"},
      {"/", "invalid cache file name \"/\": it would leave the folder"},
      {std::string("pic\0.png", 8), "invalid cache file name \"pic\\x00.png\": it holds a NUL"},
  };
  for (const auto& c : refused) {
    try {
      FileStore::cacheFilePath(folder.str(), c.name);
      // Records the failure and goes on, where FAIL would return and skip the remaining names.
      ADD_FAILURE() << "accepted " << c.name;
    } catch (const IoError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.reason));
    }
  }
  // Dots are fine as long as the name is not exactly "." or "..", so "..." and "a..b" pass as
  // ordinary file names.
  for (std::string name : {"picture.png", "..png", "a..b", "...", " ", "name with spaces.jpg"})
    EXPECT_EQ(FileStore::cacheFilePath(folder.str(), name), folder.str() + "/" + name);
  EXPECT_EQ(FileStore::cacheFilePath(folder.str() + "/", "p.png"), folder.str() + "/p.png");
  // cacheFilePath only builds a path; none of the calls above created anything.
  EXPECT_EQ(entriesOf(folder.str()), std::set<std::string>{});
}

TEST_F(FileStoreTest, ANameTheFileSystemRefusesFailsTheWriteAndWritesNothing) {
  FileStore::createFolder(path("Images"));
  // The name has 300 + 4 = 304 bytes, past the 255 that common Linux file systems allow.
  // cacheFilePath lets it through, so the refusal comes from the system during the write.
  std::string tooLong = FileStore::cacheFilePath(path("Images"), std::string(300, 'x') + ".png");
  try {
    FileStore::createIfAbsent(tooLong, "bytes");
    FAIL() << "no failure";
  } catch (const IoError& error) {
    EXPECT_THAT(error.what(), HasSubstr("File name too long"));
  }
  EXPECT_THROW(FileStore::writeAllText(tooLong, "bytes"), IoError);
  EXPECT_EQ(entriesOf(path("Images")), std::set<std::string>{});
  EXPECT_EQ(entriesOf(folder.str()), std::set<std::string>{"Images"});

  // The longest name the file system takes still works: temporary names do not grow with it.
  std::string longest = FileStore::cacheFilePath(path("Images"), std::string(251, 'y') + ".png");
  EXPECT_TRUE(FileStore::createIfAbsent(longest, "bytes"));
  FileStore::writeAllText(longest, "replaced");
  EXPECT_EQ(FileStore::readAllText(longest), "replaced");
}

TEST_F(FileStoreTest, FoldersAreCreatedWithParentsAndDeletedWithContents) {
  std::string deep = path("a/b/c");
  FileStore::createFolder(deep);
  EXPECT_TRUE(FileStore::folderExists(deep));
  FileStore::writeAllText(deep + "/file", "kept");
  FileStore::createFolder(deep);  // existing: left alone
  EXPECT_EQ(FileStore::readAllText(deep + "/file"), "kept");

  FileStore::writeAllText(path("file"), "x");
  EXPECT_THROW(FileStore::createFolder(path("file")), IoError);
  EXPECT_THROW(FileStore::deleteFolder(path("file")), IoError);
  EXPECT_TRUE(FileStore::fileExists(path("file")));

  FileStore::deleteFolder(path("a"));
  EXPECT_FALSE(FileStore::folderExists(path("a")));
  FileStore::deleteFolder(path("a"));  // missing: nothing happens
  // The parent is a regular file, so nothing can exist below it. That counts as missing, not as a
  // failure.
  FileStore::deleteFolder(path("file/below"));

  // A link to a folder goes; the folder it points to keeps its content.
  FileStore::createFolder(path("target"));
  FileStore::writeAllText(path("target/inside"), "kept");
  fs::create_directory_symlink(path("target"), path("link"));
  FileStore::deleteFolder(path("link"));
  // symlink_status examines the link itself. Following it would also report a link as gone when
  // merely its target was.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("link"))));
  EXPECT_EQ(FileStore::readAllText(path("target/inside")), "kept");
}

TEST_F(FileStoreTest, DeleteFileRemovesOnlyFiles) {
  FileStore::writeAllText(path("QR"), "OK");
  FileStore::deleteFile(path("QR"));
  EXPECT_FALSE(FileStore::fileExists(path("QR")));
  FileStore::deleteFile(path("QR"));  // missing: nothing happens
  FileStore::createFolder(path("folder"));
  EXPECT_THROW(FileStore::deleteFile(path("folder")), IoError);
  EXPECT_TRUE(FileStore::folderExists(path("folder")));
}

}  // namespace
