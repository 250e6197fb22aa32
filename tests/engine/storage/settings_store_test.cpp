/*
 * Tests SettingsStore, which keeps integers and text under string keys in one JSON file. A call
 * that changes something puts a whole new file in place before it returns, so a second store
 * opened on the same path shows what reached the disk. Beyond the getters, the tests watch the
 * write counter, the file's inode and the shared log to see writes and errors.
 */
#include "engine/storage/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <functional>
#include <stdexcept>

#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::FileStore;
using engine::SettingsStore;

class SettingsStoreTest : public testing::Test {
 protected:
  std::string file() const { return folder.str() + "/settings.json"; }
  // A write puts a new file in place and so changes the inode even when the text is the same. 0
  // stands for a file that cannot be examined.
  ino_t inode() const {
    struct stat info {};
    return stat(file().c_str(), &info) == 0 ? info.st_ino : 0;
  }
  // Searches all lines of the shared log, so a test that looks for a new error has to clear the
  // log first.
  bool loggedErrorAbout(const std::string& text) const {
    for (const auto& line : engine::Log::instance().lines())
      if (line.level == engine::LogLevel::Error && line.message.find(text) != std::string::npos)
        return true;
    return false;
  }
  testsupport::TempFolder folder;
};

TEST_F(SettingsStoreTest, KeysNeverWrittenReadAsTheDefaults) {
  SettingsStore store(file());
  EXPECT_EQ(store.getInt("AwType"), 0);
  EXPECT_EQ(store.getString("LostModel"), "");
  EXPECT_EQ(store.getInt("AwType", 7), 7);
  EXPECT_EQ(store.getString("LostModel", "false"), "false");
  EXPECT_FALSE(store.hasKey("loader"));
  EXPECT_FALSE(FileStore::fileExists(file()));
}

TEST_F(SettingsStoreTest, ValuesSurviveANewStoreOnTheSameFile) {
  // Newline, quotes and backslash need escapes in JSON, and ñ, ú and the euro sign take several
  // bytes in UTF-8.
  const std::string text = "line one\nline \"two\" \\ ñandú \u20ac";
  {
    SettingsStore store(file());
    store.setInt("AwType", 10);
    store.setInt("min", INT_MIN);
    store.setInt("max", INT_MAX);
    store.setString("LostModel", "true");
    store.setString("text", text);
    store.setString("empty", "");
    store.setInt("loader", 1);
    store.deleteKey("loader");
  }
  SettingsStore reopened(file());
  EXPECT_EQ(reopened.getInt("AwType"), 10);
  EXPECT_EQ(reopened.getInt("min"), INT_MIN);
  EXPECT_EQ(reopened.getInt("max"), INT_MAX);
  EXPECT_EQ(reopened.getString("LostModel"), "true");
  EXPECT_EQ(reopened.getString("text"), text);
  EXPECT_TRUE(reopened.hasKey("empty"));
  EXPECT_FALSE(reopened.hasKey("loader"));
  // The counter belongs to the store object: loading adds nothing, and the writes of the earlier
  // store are not in it.
  EXPECT_EQ(reopened.diskWrites(), 0u);

  reopened.deleteAll();
  EXPECT_FALSE(SettingsStore(file()).hasKey("AwType"));
}

TEST_F(SettingsStoreTest, AKeyHoldsOneTypeAtATime) {
  SettingsStore store(file());
  store.setInt("key", 11);
  store.setString("key", "11");
  // The text "11" is not converted to a number. A key holding the other type reads like one never
  // written, so the caller's default comes back.
  EXPECT_EQ(store.getInt("key"), 0);
  EXPECT_EQ(store.getInt("key", -1), -1);
  EXPECT_EQ(store.getString("key"), "11");
  store.setInt("key", 11);
  EXPECT_EQ(store.getString("key", "none"), "none");
  EXPECT_EQ(SettingsStore(file()).getInt("key"), 11);
}

// The app wipes the store on every frame of a bundle download and rewrites flags that mostly hold
// their value already: such calls must not touch the disk.
TEST_F(SettingsStoreTest, CallsThatChangeNothingWriteNothing) {
  SettingsStore store(file());
  // The store is empty, so neither deletion has anything to change and no file appears.
  store.deleteAll();
  store.deleteKey("AwType");
  EXPECT_EQ(store.diskWrites(), 0u);
  EXPECT_FALSE(FileStore::fileExists(file()));

  store.setInt("AwType", 10);
  store.setString("LostModel", "true");
  // Each change is written at once, not gathered. The checks below rely on this count of 2.
  ASSERT_EQ(store.diskWrites(), 2u);
  const ino_t written = inode();

  struct Call {
    const char* what;
    std::function<void()> call;
  };
  const std::vector<Call> unchanged = {
      {"same integer", [&] { store.setInt("AwType", 10); }},
      {"same text", [&] { store.setString("LostModel", "true"); }},
      {"missing key deleted", [&] { store.deleteKey("loader"); }},
  };
  for (const auto& c : unchanged) {
    c.call();
    EXPECT_EQ(store.diskWrites(), 2u) << c.what;
    EXPECT_EQ(inode(), written) << c.what;  // each write puts a new file in place
  }

  // The order matters, as each call starts from what the one before left: loader can be deleted
  // because it was just added, and deleteAll still finds keys to remove. Setting loader to 0
  // counts as a change although getInt would return 0 anyway, because the key now exists.
  const std::vector<Call> changing = {
      {"new integer", [&] { store.setInt("AwType", 11); }},
      {"integer over text", [&] { store.setInt("LostModel", 0); }},
      {"new key with the default value", [&] { store.setInt("loader", 0); }},
      {"key deleted", [&] { store.deleteKey("loader"); }},
      {"all deleted", [&] { store.deleteAll(); }},
  };
  std::size_t writes = store.diskWrites();
  for (const auto& c : changing) {
    c.call();
    // Asks for exactly one more write per call, which takes the counter from 2 to 7 over the five
    // calls.
    EXPECT_EQ(store.diskWrites(), ++writes) << c.what;
  }
  store.deleteAll();
  EXPECT_EQ(store.diskWrites(), writes);
  EXPECT_FALSE(SettingsStore(file()).hasKey("AwType"));
}

TEST_F(SettingsStoreTest, AnUnusableFileIsLoggedKeptAsideAndTheStoreStartsEmpty) {
  // Besides broken JSON there is valid JSON of the wrong shape: an array at the top, a fraction, a
  // boolean, a nested object, and 3000000000, which is above INT_MAX (2147483647).
  const std::vector<std::string> contents = {
      "not json",
      "",
      "{\"AwType\": 10",
      "[10, 11]",
      "{\"AwType\": 1.5}",
      "{\"LostModel\": true}",
      "{\"AwType\": 3000000000}",
      "{\"AwType\": {\"int\": 10}}",
      std::string("\0\1\2", 3),
  };
  for (const auto& content : contents) {
    // Otherwise the error logged for an earlier content would satisfy the check for this one.
    engine::Log::instance().clear();
    FileStore::writeAllText(file(), content);
    SettingsStore store(file());
    EXPECT_FALSE(store.hasKey("AwType")) << content;
    EXPECT_TRUE(loggedErrorAbout(file())) << content;
    // The name of the copy is the same in each round, so a newer unusable file takes the place of
    // the one kept before.
    EXPECT_EQ(FileStore::readAllText(file() + ".corrupt"), content);
    // The bad file is moved, not copied, which leaves the name free for the next write.
    EXPECT_FALSE(FileStore::fileExists(file())) << content;

    store.setInt("AwType", 10);
    EXPECT_EQ(SettingsStore(file()).getInt("AwType"), 10) << content;
    FileStore::deleteFile(file());
  }
}

TEST_F(SettingsStoreTest, ReadsAFileWrittenByHand) {
  FileStore::writeAllText(file(), R"({"AwType": 11, "LostModel": "true", "loader": -1})");
  SettingsStore store(file());
  EXPECT_EQ(store.getInt("AwType"), 11);
  EXPECT_EQ(store.getString("LostModel"), "true");
  EXPECT_EQ(store.getInt("loader"), -1);
}

TEST_F(SettingsStoreTest, AFailedWriteThrowsAndKeepsThePreviousValues) {
  SettingsStore store(file());
  store.setInt("AwType", 10);
  // Something else now has the file's name, so the next write cannot put the file in place.
  FileStore::deleteFile(file());
  FileStore::createFolder(file());
  EXPECT_THROW(store.setInt("AwType", 11), engine::IoError);
  EXPECT_THROW(store.deleteAll(), engine::IoError);
  // Neither failed call changed the values in memory, so readers never see a value that did not
  // reach the disk.
  EXPECT_EQ(store.getInt("AwType"), 10);

  // A store whose folder cannot exist starts empty and fails its first write.
  FileStore::writeAllText(folder.str() + "/plain", "a file, not a folder");
  SettingsStore nowhere(folder.str() + "/plain/settings.json");
  EXPECT_THROW(nowhere.setString("LostModel", "true"), engine::IoError);
  EXPECT_FALSE(nowhere.hasKey("LostModel"));
}

TEST_F(SettingsStoreTest, TextThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
  SettingsStore store(file());
  // The byte FF never occurs in UTF-8, and C3 in the next check announces a second byte that does
  // not follow. Values and keys are both checked.
  EXPECT_THROW(store.setString("LostModel", "\xff\xfe"), std::invalid_argument);
  EXPECT_THROW(store.setInt("\xc3", 1), std::invalid_argument);
  EXPECT_FALSE(store.hasKey("LostModel"));
  EXPECT_EQ(store.diskWrites(), 0u);
}

}  // namespace
