// The tie between a client's read and its own last post: signed cookies that every instance on
// one database accepts, that cannot be forged or moved between slots, and that expire.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/content_file.h"
#include "server/session_cookie.h"
#include "tests/server/database_test.h"
#include "tests/server/http_client.h"
#include "tests/server/running_server.h"
#include "tests/server/test_content.h"

namespace servertest {
namespace {

using fairserver::SessionCookie;
using Slot = SessionCookie::Slot;
using Kind = SessionCookie::Kind;

// Gives -1 when the body is not JSON or has no "data", which keeps a broken reply apart from the 0
// that the tests below expect for "no post". The third argument of parse turns exceptions off, so
// bad input comes back as a discarded value.
int targetIdOf(const HttpReply& reply) {
  auto j = nlohmann::json::parse(reply.body, nullptr, false);
  if (j.is_discarded() || !j.contains("data")) return -1;
  return j["data"]["TargetId"].get<int>();
}

class SharedSessionTest : public DatabaseTest {};

TEST_P(SharedSessionTest, TwoInstancesOnOneDatabaseShareSessions) {
  TestContent content(temp_.path() / "content");
  auto settings = RunningServer::settings(db_, content.folder());
  // Both servers are up before the content goes in through a's store, so b's answers below also
  // show that it sees an import made by another instance.
  RunningServer a(settings), b(settings);
  a.store().replaceContent(fairserver::ContentFile::parse(TestContent::importJson()));

  HttpClient phone;
  phone.postForm(a.url("/target/submit"), {{"id", TestContent::kModelTarget}, {"name", "x"}});
  EXPECT_EQ(targetIdOf(phone.get(b.url("/record"))), 101);
  phone.postForm(b.url("/barcode/submit"), {{"barcode", TestContent::kFullArticle}});
  // The barcode post takes the place of the earlier target post: the same /record read gives 501
  // now instead of 101.
  EXPECT_EQ(targetIdOf(phone.get(a.url("/record"))), 501);
  phone.postForm(b.url("/recibir.php"), {{"id", "idLogo1"}, {"name", "nameLogo1"}});
  EXPECT_EQ(phone.get(a.url("/mandar.php")).body, "Gracias por su visita");
  // Both instances recorded into the same statistics.
  std::int64_t posts = 0;
  // Adds up the counts rather than the rows, so the check holds however the posts are grouped: one
  // target, one barcode and one button.
  for (const auto& row : b.store().stats()) posts += row.count;
  EXPECT_EQ(posts, 3);
}

TEST_P(SharedSessionTest, ConfiguredSecretsDecideWhoAcceptsACookie) {
  TestContent content(temp_.path() / "content");
  auto settings = RunningServer::settings(db_, content.folder());
  settings.sessionSecret = "a-configured-secret-of-enough-length";
  auto other = settings;
  other.sessionSecret = "another-configured-secret-entirely";
  // The three servers share one database and differ only in the secret, so the secret alone
  // explains the different answers below.
  RunningServer a(settings), same(settings), different(other);
  a.store().replaceContent(fairserver::ContentFile::parse(TestContent::importJson()));

  HttpClient phone;
  phone.postForm(a.url("/target/submit"), {{"id", TestContent::kImageTarget}, {"name", "x"}});
  EXPECT_EQ(targetIdOf(phone.get(same.url("/record"))), 102);
  EXPECT_EQ(targetIdOf(phone.get(different.url("/record"))), 0);  // read as "no post"

  settings.sessionSecret = "short";
  EXPECT_THROW(RunningServer{settings}, std::runtime_error);
}

FAIR_BOTH_DATABASES(SharedSessionTest);

TEST(SessionCookieTest, ForgedMovedAndStaleCookiesAreIgnored) {
  testsupport::TempFolder temp;
  TestContent content(temp.path() / "content");
  RunningServer server(
      RunningServer::settings("sqlite:" + (temp.path() / "f.db").string(), content.folder()));
  server.store().replaceContent(fairserver::ContentFile::parse(TestContent::importJson()));
  HttpClient phone;
  HttpReply post = phone.postForm(server.url("/target/submit"),
                                  {{"id", TestContent::kImageTarget}, {"name", "x"}});
  const std::string setCookie = post.header("set-cookie");
  EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(setCookie.find("SameSite=Lax"), std::string::npos);
  EXPECT_NE(setCookie.find("Path=/"), std::string::npos);
  EXPECT_NE(setCookie.find("Max-Age=86400"), std::string::npos);
  // With "fair_item=abc.def; Path=/" the first semicolon is at 17, so substr(10, 7) gives
  // "abc.def".
  const std::string value = setCookie.substr(10, setCookie.find(';') - 10);  // after fair_item=
  ASSERT_EQ(setCookie.rfind("fair_item=", 0), 0u);
  // The untouched cookie has to work first; otherwise the zeros below would prove nothing about
  // the changed ones.
  ASSERT_EQ(targetIdOf(phone.get(server.url("/record"))), 102);

  // The payload names another target, but the tag is the original one.
  const std::string dot = value.substr(value.find('.'));
  // Same layout as a real payload, with the current time in it, so the cookie cannot be turned
  // down merely for its age.
  std::string forgedPayload = SessionCookie::base64url(
      std::string("t\n") + std::to_string(std::time(nullptr)) + "\n" + TestContent::kModelTarget);
  // In order: a swapped payload, a tag two characters short, a text with no dot, a tag one
  // character too long, and a 4000-character payload. Each must read as 0, not -1: the reply stays
  // well-formed JSON, as if nothing had been posted.
  for (const std::string& bad :
       {forgedPayload + dot, value.substr(0, value.size() - 2), std::string("garbage"), value + "A",
        std::string(4000, 'A') + dot}) {
    SCOPED_TRACE(bad.substr(0, 40));
    phone.setCookie("fair_item", bad);
    EXPECT_EQ(targetIdOf(phone.get(server.url("/record"))), 0);
  }
  // A valid item cookie does not work as a button cookie.
  phone.setCookie("fair_click", value);
  EXPECT_EQ(phone.get(server.url("/mandar.php")).body, "Sin datos");
}

TEST(SessionCookieTest, SealAndOpen) {
  SessionCookie cookies("0123456789abcdef0123456789abcdef", 3600);
  const std::int64_t now = 1'700'000'000;
  // The id holds spaces and a character outside ASCII, and has to come back byte for byte.
  std::string value = cookies.seal(Slot::Item, Kind::Barcode, "40 06 ½", now);
  auto posted = cookies.open(Slot::Item, value, now + 10);
  ASSERT_TRUE(posted.has_value());
  EXPECT_EQ(posted->kind, Kind::Barcode);
  EXPECT_EQ(posted->id, "40 06 ½");
  EXPECT_FALSE(cookies.open(Slot::Click, value, now).has_value());
  // One second past the lifetime of 3600 given to the constructor.
  EXPECT_FALSE(cookies.open(Slot::Item, value, now + 3601).has_value());  // expired
  // Here the reader's clock is an hour behind the time sealed into the cookie.
  EXPECT_FALSE(cookies.open(Slot::Item, value, now - 3600).has_value());  // from the future
  SessionCookie otherKey("fedcba9876543210fedcba9876543210", 3600);
  EXPECT_FALSE(otherKey.open(Slot::Item, value, now).has_value());

  // The newest valid cookie of a header wins; others are skipped.
  std::string older = cookies.seal(Slot::Item, Kind::Target, "old", now - 100);
  std::string header = "a=b; fair_item=" + older + "; fair_item=junk; fair_item=" + value + "; c=d";
  auto best = cookies.fromHeader(Slot::Item, header, now);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->id, "40 06 ½");
  EXPECT_FALSE(cookies.fromHeader(Slot::Item, "fair_click=" + value, now).has_value());
}

TEST(SessionCookieTest, Base64Url) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SessionCookie::base64url(c.bytes), c.text);
    EXPECT_EQ(SessionCookie::unbase64url(c.text), c.bytes);
  }
  EXPECT_FALSE(SessionCookie::unbase64url("Zm9v=").has_value());
  // One character carries 6 bits, too few for a byte.
  EXPECT_FALSE(SessionCookie::unbase64url("Z").has_value());
  // "Zg" and "Zh" both begin with the 8 bits of 'f', but 'h' leaves 0001 over. Refusing it keeps
  // one text per byte string.
  EXPECT_FALSE(SessionCookie::unbase64url("Zh").has_value());  // non-zero leftover bits
}

}  // namespace
}  // namespace servertest
