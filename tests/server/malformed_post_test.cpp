// Posts that a well-behaved client does not send: each gets a clear 4xx, no cookie, and nothing
// is recorded.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/content_file.h"
#include "tests/server/http_client.h"
#include "tests/server/running_server.h"
#include "tests/server/test_content.h"
#include "tests/support/temp_folder.h"

namespace servertest {
namespace {

// Runs a table of bad posts against one server, then checks the statistics once at the end, so a
// single post recorded by mistake in any case fails the test.
TEST(MalformedPostTest, RefusedWithAReasonAndNothingRecorded) {
  // Declared first and therefore destroyed last: the database file and the content folder inside
  // it must outlast the server.
  testsupport::TempFolder temp;
  TestContent content(temp.path() / "content");
  RunningServer server(
      RunningServer::settings("sqlite:" + (temp.path() / "fair.db").string(), content.folder()));
  server.store().replaceContent(fairserver::ContentFile::parse(TestContent::importJson()));

  const std::string form = "application/x-www-form-urlencoded";
  // One byte more than the 1024 that the expected message names.
  const std::string longId(1025, 'a');
  std::string manyFields;
  // Each round ends in '&', so the final pair joins on directly and the body holds 72 fields. The
  // valid id and name at the end leave the field count as the reason for refusal.
  for (int i = 0; i < 70; ++i) manyFields += "f" + std::to_string(i) + "=1&";
  manyFields += "id=a&name=b";
  // `says` is a fragment to find in the reply body. The UTF-8 cases differ in kind: %C3%28 lacks a
  // continuation byte, %ED%A0%80 is the surrogate U+D800, %C0%AF is an overlong '/', and
  // %F4%90%80%80 is U+110000, just past the last code point. The /recibir.php pairs that share no
  // sprite name differ after their prefixes, lack the "id" prefix, or have nothing after either
  // prefix.
  struct Case {
    const char* endpoint;
    std::string contentType;
    std::string body;
    long status;
    std::string says;
  } cases[] = {
      {"/target/submit", form, "id=%zz&name=x", 400, "broken percent-encoding"},
      {"/target/submit", form, "id=abc%&name=x", 400, "broken percent-encoding"},
      {"/target/submit", form, "id=abc%4&name=x", 400, "broken percent-encoding"},
      {"/target/submit", form, "id=a&name=%G0", 400, "broken percent-encoding"},
      {"/target/submit", form, "id=%C3%28&name=x", 400, "field \"id\" is not valid UTF-8"},
      {"/target/submit", form, "id=a&name=%ED%A0%80", 400, "field \"name\" is not valid UTF-8"},
      {"/target/submit", form, "id=%C0%AF&name=x", 400, "not valid UTF-8"},
      {"/target/submit", form, "id=%F4%90%80%80&name=x", 400, "not valid UTF-8"},
      {"/target/submit", form, "id=a%00b&name=x", 400, "field \"id\" holds a NUL byte"},
      {"/target/submit", form, "name=x", 400, "field \"id\" is missing"},
      {"/target/submit", form, "id=a", 400, "field \"name\" is missing"},
      {"/target/submit", form, "", 400, "field \"id\" is missing"},
      {"/target/submit", form, "id=&name=x", 400, "field \"id\" is empty"},
      {"/target/submit", form, "id=a&name=x&id=b", 400, "field \"id\" is repeated"},
      {"/target/submit", form, "id=" + longId + "&name=x", 400, "longer than 1024 bytes"},
      {"/target/submit", form, manyFields, 400, "too many fields"},
      {"/target/submit", form, "id=a&name=" + std::string(20000, 'x'), 413, "too large"},
      {"/target/submit", "text/plain", "id=a&name=x", 415, "application/x-www-form-urlencoded"},
      {"/target/submit", "multipart/form-data; boundary=xx",
       "--xx\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\na\r\n--xx--\r\n", 415,
       "application/x-www-form-urlencoded"},
      {"/barcode/submit", form, "barcode=", 400, "field \"barcode\" is empty"},
      {"/barcode/submit", form, "code=123", 400, "field \"barcode\" is missing"},
      {"/barcode/submit", form, "barcode=1&barcode=2", 400, "field \"barcode\" is repeated"},
      {"/barcode/submit", form, "barcode=%FF", 400, "not valid UTF-8"},
      {"/recibir.php", form, "id=idLogo1&name=nameLogo2", 400, "the same sprite name"},
      {"/recibir.php", form, "id=Logo1&name=nameLogo1", 400, "the same sprite name"},
      {"/recibir.php", form, "id=id&name=name", 400, "the same sprite name"},
      {"/recibir.php", form, "id=idLogo1", 400, "field \"name\" is missing"},
      {"/recibir.php", form, "id=idLogo1&name=nameLogo1&name=nameLogo1", 400, "is repeated"},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, cut to 60 characters because one body exceeds 20000
    // bytes.
    SCOPED_TRACE(std::string(c.endpoint) + " " + c.body.substr(0, 60));
    // A new client per case starts without cookies, so the /record check below reflects this post
    // alone.
    HttpClient client;
    HttpReply reply = client.post(server.url(c.endpoint), c.body, c.contentType);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body.find(c.says), std::string::npos) << reply.body;
    // A short reply shows that the oversized input is not echoed back.
    EXPECT_LT(reply.body.size(), 200u);
    EXPECT_EQ(reply.headerCount("set-cookie"), 0u);
    // No cookie means the next read answers "no post".
    EXPECT_EQ(nlohmann::json::parse(client.get(server.url("/record")).body)["status"], "unknown");
  }
  EXPECT_TRUE(server.store().stats().empty());

  // The server still serves well-formed posts afterwards.
  HttpClient phone;
  // Goes to the same server that refused all the cases above, with a new client.
  EXPECT_EQ(phone
                .postForm(server.url("/target/submit"),
                          {{"id", TestContent::kImageTarget}, {"name", "x"}})
                .status,
            200);
  // Exactly one entry: the accepted post, with nothing left from the refused ones.
  EXPECT_EQ(server.store().stats().size(), 1u);
}

// Unlike the repeated or missing fields above, extra ones do no harm: "submit", "extra" and the
// empty piece between "&&" are skipped, and the post succeeds.
TEST(MalformedPostTest, UnknownFieldsAreIgnored) {
  testsupport::TempFolder temp;
  TestContent content(temp.path() / "content");
  RunningServer server(
      RunningServer::settings("sqlite:" + (temp.path() / "fair.db").string(), content.folder()));
  server.store().replaceContent(fairserver::ContentFile::parse(TestContent::importJson()));
  HttpClient phone;
  HttpReply post = phone.post(
      server.url("/target/submit"),
      std::string("submit=Send&id=") + TestContent::kImageTarget + "&&name=olmuhle+2d&extra=%41");
  EXPECT_EQ(post.status, 200);
  // Read with the same client, since the record is found through the cookie that the post set.
  EXPECT_EQ(nlohmann::json::parse(phone.get(server.url("/record")).body)["data"]["TargetId"], 102);
  ASSERT_EQ(server.store().stats().size(), 1u);
  // The '+' in the posted name has been decoded to a space before storing.
  EXPECT_EQ(server.store().stats()[0].name, "olmuhle 2d");
}

}  // namespace
}  // namespace servertest
