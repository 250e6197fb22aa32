// The import file's checks: every problem is reported with the entry it belongs to, and the
// export writes back exactly what was imported.
#include "server/content_file.h"

#include <gtest/gtest.h>

#include "server/content_folder.h"
#include "tests/server/test_content.h"
#include "tests/support/temp_folder.h"

namespace servertest {
namespace {

using fairserver::ContentError;
using fairserver::ContentFile;

// Turns the outcome of a parse into text: the exception's message, or "(accepted)" when nothing
// was thrown. The parsed content is dropped, and a case that is wrongly accepted fails because
// "(accepted)" holds none of the expected messages.
std::string problemsOf(const std::string& json) {
  try {
    ContentFile::parse(json);
  } catch (const ContentError& e) {
    return e.what();
  }
  return "(accepted)";
}

// Pastes the given text in as the second target of the first exhibitor, which is why the expected
// messages name exhibitors[0].targets[1]. The fixed first target takes the id "t0" and the
// target_id 1, so a case can provoke a duplicate by reusing either. The text is not checked here
// and may be something other than an object.
std::string withTarget(const std::string& target) {
  return R"({"exhibitors":[{"key":"e","name":"E","targets":[
    {"id":"t0","name":"n","target_id":1,"kind":11,"asset_jpg":"a.jpg"},)" +
         target + "]}]}";
}

// Each case breaks one rule and gives the message it must cause. Targets go through withTarget,
// while faults in articles, buttons, the top level or the JSON syntax bring their own full text.
// Duplicates are reported at the later entry: the second use of barcode "1" is blamed on
// articles[1], not on articles[0].
TEST(ContentFileTest, ProblemsNameTheirEntry) {
  struct Case {
    std::string json;
    std::string says;
  } cases[] = {
      {withTarget(R"({"id":"t1","name":"n","target_id":2,"kind":"11","asset_jpg":"a.jpg"})"),
       "exhibitors[0].targets[1]: \"kind\" must be an integer"},
      {withTarget(R"({"id":"t1","name":"n","target_id":2,"kind":11.5,"asset_jpg":"a.jpg"})"),
       "exhibitors[0].targets[1]: \"kind\" must be an integer"},
      {withTarget(R"({"id":"t1","name":"n","kind":11,"asset_jpg":"a.jpg"})"),
       "exhibitors[0].targets[1]: \"target_id\" is missing"},
      {withTarget(R"({"id":"t1","name":"n","target_id":0,"kind":13})"),
       "exhibitors[0].targets[1]: \"target_id\" must be greater than 0"},
      {withTarget(R"({"id":"t1","name":"n","target_id":1,"kind":13})"),
       "exhibitors[0].targets[1]: \"target_id\" 1 is already used by exhibitors[0].targets[0]"},
      {withTarget(R"({"id":"t0","name":"n","target_id":2,"kind":13})"),
       "exhibitors[0].targets[1]: \"id\" \"t0\" is used by another target"},
      {withTarget(R"({"id":"t1","name":"n","target_id":2,"kind":10,"asset_jpg":"s.jpg"})"),
       "exhibitors[0].targets[1]: kind 10 needs \"asset_android\""},
      {withTarget(R"({"id":"t1","name":"n","target_id":2,"kind":12})"),
       "exhibitors[0].targets[1]: kind 12 needs \"asset_video\""},
      {withTarget(R"({"id":"t1","name":"n","target_id":2,"kind":11,"asset_jpg":"../x.jpg"})"),
       "exhibitors[0].targets[1]: \"asset_jpg\" must not hold a segment that starts with '.'"},
      {withTarget(R"({"id":"t1","name":"n","target_id":2,"kind":11,"asset_jpg":"/etc/x.jpg"})"),
       "\"asset_jpg\" must be relative to the content folder"},
      {withTarget(R"({"id":"t1","name":"n","target_id":2,"kind":11,"asset_jpg":"a\\b.jpg"})"),
       "\"asset_jpg\" must not hold a backslash"},
      {withTarget(R"({"id":"t1","name":"n","target_id":2,"kind":13,"colour":"red"})"),
       "exhibitors[0].targets[1]: unknown key \"colour\""},
      {withTarget(R"({"id":"","name":"n","target_id":2,"kind":13})"),
       "exhibitors[0].targets[1]: \"id\" is empty"},
      {withTarget(R"("not an object")"), "exhibitors[0].targets[1]: must be an object"},
      {R"j({"articles":[{"barcode":"1","target_id":5,"links":{"RS":"javascript:alert(1)"}}]})j",
       "articles[0].links: \"RS\" must be an http:// or https:// address"},
      {R"({"articles":[{"barcode":"1","target_id":5,"tables":{"XX":"t.png"}}]})",
       "articles[0].tables: \"XX\" is not one of VN, RS, MA, IN, EM, CI"},
      {R"({"articles":[{"barcode":"1","target_id":5,"links":{"VN":"https://a"}}]})",
       "articles[0].links: \"VN\" is not one of RS, MA, IN, EM"},
      {R"({"articles":[{"barcode":"1","target_id":5},{"barcode":"1","target_id":6}]})",
       "articles[1]: \"barcode\" \"1\" is used by another article"},
      {R"({"buttons":[{"sprite":"Logo1"},{"sprite":"Logo1","answer":"x"}]})",
       "buttons[1]: \"sprite\" \"Logo1\" is used by another button"},
      {R"({"buttons":[{"answer":"x"}]})", "buttons[0]: \"sprite\" is missing"},
      {R"({"exhibitors":{}})", "the file: \"exhibitors\" must be an array"},
      {R"({"exhibitor":[]})", "the file: unknown key \"exhibitor\""},
      {R"({"exhibitors":[{"key":"a","name":"A"},{"key":"a","name":"B"}]})",
       "exhibitors[1]: \"key\" \"a\" is used by another exhibitor"},
      {R"({"exhibitors":[{"key":"a","name":"A\u0007"}]})",
       "exhibitors[0]: \"name\" holds control characters"},
      {R"({"exhibitors": [)", "the file is not valid JSON"},
      {R"({"exhibitors": [{"key": "a" "name": "A"}]})",
       "the file is not valid JSON (in exhibitors[0].key)"},
      {withTarget(R"({"id":"t1","name":"n","target_id":1e400,"kind":13})"),
       "exhibitors[0].targets[1].target_id: the number 1e400 is out of range"},
      {R"({"buttons":[{"sprite":"a"},{"sprite":"b","answer":[0,-1e999]}]})",
       "buttons[1].answer[1]: the number -1e999 is out of range"},
      {R"([1,2])", "the file must hold a JSON object"},
  };
  for (const auto& c : cases) {
    // Adds the input to a failure's output, since all cases share the one expectation below.
    SCOPED_TRACE(c.json);
    std::string problems = problemsOf(c.json);
    // Looks for the message as a part of the whole text, so a case may leave out the leading path,
    // as the ones on absolute paths and backslashes do, and further text around the message is
    // allowed.
    EXPECT_NE(problems.find(c.says), std::string::npos) << problems;
  }
}

TEST(ContentFileTest, AllProblemsOfAFileAreListed) {
  try {
    // Four faults in three entries: the exhibitor has no name, its target has no target_id and a
    // text as kind, and the button has no sprite. Finding one fault must not stop the checks of
    // the same entry or of later ones.
    ContentFile::parse(R"({"exhibitors":[{"key":"e","targets":[{"id":"t","name":"n","kind":"x"}]}],
                           "buttons":[{}]})");
    // Reached when parse throws nothing; without it an accepted file would pass the test, because
    // the comparison sits in the catch block.
    FAIL() << "accepted";
  } catch (const ContentError& e) {
    // Compares the whole list, so the order counts too: an exhibitor's own problem comes before
    // those of its targets, and buttons follow exhibitors. An extra problem fails as well.
    EXPECT_EQ(e.problems(),
              (std::vector<std::string>{"exhibitors[0]: \"name\" is missing",
                                        "exhibitors[0].targets[0]: \"target_id\" is missing",
                                        "exhibitors[0].targets[0]: \"kind\" must be an integer",
                                        "buttons[0]: \"sprite\" is missing"}));
  }
}

TEST(ContentFileTest, ExportWritesBackWhatWasImported) {
  auto content = ContentFile::parse(TestContent::importJson());
  // Stops the test on a wrong count, since the next lines index both exhibitors.
  ASSERT_EQ(content.exhibitors.size(), 2u);
  EXPECT_EQ(content.exhibitors[0].name, "Ölmühle Hermanos");
  EXPECT_FALSE(content.exhibitors[1].stand.has_value());
  std::string text = ContentFile::serialize(content);
  // Checks the round trip twice. Reading the export must give equal content, so no field is lost,
  // and writing that content again must give the same text, so repeated exports do not drift.
  EXPECT_EQ(ContentFile::parse(text), content);
  EXPECT_EQ(ContentFile::serialize(ContentFile::parse(text)), text);
  // Optional keys that were not given are not invented.
  EXPECT_EQ(text.find("\"stand\": null"), std::string::npos);
  // The button answer is optional like the stand: an absent one has to stay absent in the export
  // rather than turn into a null.
  EXPECT_EQ(text.find("\"answer\": null"), std::string::npos);
}

TEST(ContentFileTest, MissingFilesAreWarningsNamingTheEntry) {
  // Declared before the content that is written into it, so it is destroyed last.
  testsupport::TempFolder temp;
  TestContent files(temp.path() / "content");
  fairserver::ContentFolder folder(files.folder());
  auto content = ContentFile::parse(TestContent::importJson());
  // With all files in place the list must be empty; otherwise the warning expected below could
  // have another cause than the removal.
  EXPECT_TRUE(ContentFile::missingFiles(content, folder).empty());
  // The folder object already exists when the file goes, so the second call has to look at the
  // disk again. The parsed content is untouched: a missing file is returned as a warning and does
  // not make the import throw.
  std::filesystem::remove(files.folder() / "bundles/robot.bundle");
  EXPECT_EQ(
      ContentFile::missingFiles(content, folder),
      std::vector<std::string>{"exhibitors[0].targets[0]: \"asset_android\" bundles/robot.bundle"});
}

}  // namespace
}  // namespace servertest
