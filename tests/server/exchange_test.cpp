// The three exchanges of the app against a running server, on both databases: what each record
// holds, what unknown items and reads without a post answer, and that every post is counted.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stb_image.h>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "server/content_file.h"
#include "tests/server/database_test.h"
#include "tests/server/http_client.h"
#include "tests/server/running_server.h"
#include "tests/server/test_content.h"

namespace servertest {
namespace {

using nlohmann::json;

// Runs a server with the imported test content for each test. Members are destroyed in reverse
// order, so the server goes before the content folder it serves, and the base class's temporary
// folder goes last.
class ExchangeTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function alone. Without this check the code
    // below would go on and start a server with an empty db_.
    if (IsSkipped()) return;
    content_ = std::make_unique<TestContent>(temp_.path() / "content");
    // Needs db_ from the base SetUp and the content folder made just above. The content is
    // imported through the running server's store, and base_ is read from the server once it
    // exists.
    server_ = std::make_unique<RunningServer>(RunningServer::settings(db_, content_->folder()));
    server_->store().replaceContent(fairserver::ContentFile::parse(TestContent::importJson()));
    base_ = server_->server().publicBase();
  }

  // Does one full target exchange: post the scan, then read the record. Both requests must use the
  // same phone, because the server answers a read from that client's latest post. The post is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
  HttpReply scan(HttpClient& phone, const std::string& id, const std::string& name) {
    HttpReply post = phone.postForm(server_->url("/target/submit"), {{"id", id}, {"name", name}});
    EXPECT_EQ(post.status, 200) << post.body;
    return phone.get(server_->url("/record"));
  }

  // Posts a barcode but reads the same /record address as scan, so a lookup and a scan by one
  // phone replace each other's result.
  HttpReply lookup(HttpClient& phone, const std::string& barcode) {
    HttpReply post = phone.postForm(server_->url("/barcode/submit"), {{"barcode", barcode}});
    EXPECT_EQ(post.status, 200) << post.body;
    return phone.get(server_->url("/record"));
  }

  // Builds the full address a record is expected to carry for a content file. The path is appended
  // unchanged, so a caller has to write a blank as %20 itself.
  std::string file(const std::string& path) const { return base_ + "/files/" + path; }

  std::unique_ptr<TestContent> content_;
  std::unique_ptr<RunningServer> server_;
  std::string base_;
};

TEST_P(ExchangeTest, TargetRecordsCarryTheKeysOfTheirKind) {
  HttpClient phone;
  struct Case {
    const char* id;
    // A brace list made up of pairs that start with a text becomes a JSON object here, so the
    // order of the keys does not matter in the comparison.
    json data;
  } cases[] = {
      {TestContent::kModelTarget,
       {{"TargetId", 101},
        {"AwarenessType", 10},
        {"AssetAndroid", file("bundles/robot.bundle")},
        {"AssetJPG", file("images/stand.jpg")}}},
      // A 2D record carries the exhibitor's products with pictures inside "data".
      {TestContent::kImageTarget,
       {{"TargetId", 102},
        {"AwarenessType", 11},
        {"AssetJPG", file("images/olmuhle_2d.jpg")},
        {"Products",
         json::array({{{"Name", "Aceite de oliva"}, {"Picture", file("products/aceite.jpg")}}})}}},
      {TestContent::kVideoTarget,
       {{"TargetId", 103}, {"AwarenessType", 12}, {"AssetVideo", file("videos/promo.avi")}}},
      // A kind outside 10-12 is shown by the app as not registered.
      {TestContent::kOddTarget, {{"TargetId", 104}, {"AwarenessType", 13}}},
  };
  // One phone goes through all cases, so each record must also replace the one before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    HttpReply record = scan(phone, c.id, "any name");
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.header("content-type"), "application/json");
    EXPECT_EQ(record.header("cache-control"), "no-store");
    EXPECT_EQ(record.body.find('\n'), std::string::npos) << "one line of JSON";
    json parsed = json::parse(record.body);
    // Compares the whole object: a key that does not belong to the kind, such as an AssetVideo on
    // a 2D target, fails just as a missing one does.
    EXPECT_EQ(parsed["data"], c.data);
    EXPECT_EQ(parsed["status"], "ok");
    // Besides "data" and "status" the record holds no further key.
    EXPECT_EQ(parsed.size(), 2u);
  }
}

// Follows the addresses in a record the way the app would, instead of building them here, so a
// wrong host, port or path in the record shows as a failed download.
TEST_P(ExchangeTest, RecordAddressesServeRealPictures) {
  HttpClient phone;
  json record = json::parse(scan(phone, TestContent::kModelTarget, "olmuhle logo").body);
  HttpReply stand = phone.get(record["data"]["AssetJPG"].get<std::string>());
  // Stops here on failure, since an error page would only fail again, less clearly, in the picture
  // decoder.
  ASSERT_EQ(stand.status, 200);
  EXPECT_EQ(stand.header("content-type"), "image/jpeg");
  int w = 0, h = 0, n = 0;
  unsigned char* pixels =
      stbi_load_from_memory(reinterpret_cast<const unsigned char*>(stand.body.data()),
                            static_cast<int>(stand.body.size()), &w, &h, &n, 0);
  // The decoder returns null for bytes it cannot read. The pixels are freed right after this
  // check, while the sizes it wrote into w and h stay usable.
  ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
  stbi_image_free(pixels);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  HttpReply bundle = phone.get(record["data"]["AssetAndroid"].get<std::string>());
  EXPECT_EQ(bundle.status, 200);
  EXPECT_EQ(bundle.header("content-type"), "application/octet-stream");
  // The bundle is opaque to the server, so it is compared byte for byte with the file on disk.
  EXPECT_EQ(bundle.body, TestContent::readFile(content_->folder() / "bundles/robot.bundle"));
}

TEST_P(ExchangeTest, UnknownTargetAndReadWithoutPostAnswerNotRegistered) {
  // A target that is not registered still gets a "data" object, with both numbers 0, unlike an
  // unknown barcode, whose record has no "data" at all.
  const json unknown = {{"data", {{"TargetId", 0}, {"AwarenessType", 0}}}, {"status", "unknown"}};
  HttpClient fresh;
  // This client has posted nothing yet. The read must still succeed and give the same record as an
  // unknown target.
  HttpReply before = fresh.get(server_->url("/record"));
  EXPECT_EQ(before.status, 200);
  EXPECT_EQ(json::parse(before.body), unknown);

  HttpClient phone;
  // scan also expects status 200 for the post, so an unknown id is accepted and shows up in the
  // record alone.
  EXPECT_EQ(json::parse(scan(phone, "no-such-target", "stranger").body), unknown);
  // The same client then scans a known target: its own latest post decides.
  EXPECT_EQ(json::parse(scan(phone, TestContent::kImageTarget, "x").body)["data"]["TargetId"], 102);
}

TEST_P(ExchangeTest, BarcodeLookupGivesTheArticleCard) {
  HttpClient phone;
  HttpReply full = lookup(phone, TestContent::kFullArticle);
  EXPECT_EQ(full.status, 200);
  // An article has AwarenessType 0 even when it is found, so "status" and the TargetId are what
  // tell it from an unknown target. All six tables and all four links are present here.
  const json expected = {{"data",
                          {{"TargetId", 501},
                           {"AwarenessType", 0},
                           {"AssetJPG", file("articles/galletas.jpg")},
                           {"AssetVN", file("tables/galletas_vn.png")},
                           {"AssetRS", file("tables/galletas_rs.png")},
                           {"AssetMA", file("tables/galletas_ma.png")},
                           {"AssetIN", file("tables/galletas_in.png")},
                           {"AssetEM", file("tables/galletas_em.png")},
                           {"AssetCI", file("tables/galletas_ci.png")},
                           {"UrlRS", "https://fair.example/rs"},
                           {"UrlMA", "https://fair.example/ma"},
                           {"UrlIN", "https://fair.example/in"},
                           {"UrlEM", "https://fair.example/em"}}},
                         {"status", "ok"}};
  EXPECT_EQ(json::parse(full.body), expected);

  // Missing optional keys stay out of the record; a blank in a path is percent-encoded.
  json partial = json::parse(lookup(phone, TestContent::kPictureArticle).body);
  EXPECT_EQ(partial["data"], json({{"TargetId", 502},
                                   {"AwarenessType", 0},
                                   {"AssetJPG", file("articles/agua%20con%20gas.png")}}));
  // Fetching the encoded address proves that the server decodes %20 back to the blank in the file
  // name.
  EXPECT_EQ(phone.get(partial["data"]["AssetJPG"].get<std::string>()).status, 200);

  // An unknown barcode answers a record without "data": the app shows "not registered".
  HttpReply unknown = lookup(phone, "0000000000000");
  EXPECT_EQ(json::parse(unknown.body), json({{"status", "unknown"}}));
}

TEST_P(ExchangeTest, BarcodeTextIsMatchedAfterDecoding) {
  // A scanned text with characters outside letters and digits arrives unchanged after decoding.
  fairserver::Content content = fairserver::ContentFile::parse(TestContent::importJson());
  // Changes the second article, the one with TargetId 502, to a text full of characters that mean
  // something in a form body: & separates fields, = separates name and value, + stands for a blank
  // and % starts an escape. Decoding too little or twice would change the text and miss the
  // article.
  content.articles[1].barcode = "QR: ½ & + = % ü";
  // Replaces the content imported by SetUp while the server is running; the lookup below must
  // already see the new barcode.
  server_->store().replaceContent(content);
  HttpClient phone;
  EXPECT_EQ(json::parse(lookup(phone, "QR: ½ & + = % ü").body)["data"]["TargetId"], 502);
}

TEST_P(ExchangeTest, ButtonAnswerIsTheConfiguredTextOrTheDefault) {
  HttpClient phone;
  // Read before this client has clicked anything, which has its own answer, different from the
  // "OK" for a button without a text.
  HttpReply none = phone.get(server_->url("/mandar.php"));
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body, "Sin datos");

  // Clicks a button and reads the answer with the same phone. The sprite is sent with a prefix, so
  // "Logo1" travels as "idLogo1" and "nameLogo1", and the server has to find the button from that.
  auto click = [&](const std::string& sprite) {
    HttpReply post = phone.postForm(server_->url("/recibir.php"),
                                    {{"id", "id" + sprite}, {"name", "name" + sprite}});
    EXPECT_EQ(post.status, 200) << post.body;
    return phone.get(server_->url("/mandar.php"));
  };
  HttpReply logo1 = click("Logo1");
  EXPECT_EQ(logo1.body, "Gracias por su visita");
  EXPECT_EQ(logo1.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(click("Logo2").body, "OK");   // configured without an answer
  EXPECT_EQ(click("Logo17").body, "OK");  // not configured at all

  // The button and the record exchanges keep separate memories.
  scan(phone, TestContent::kVideoTarget, "cine");
  // The last click was Logo17, so the answer is still "OK" after the scan. In the other direction,
  // the click on Logo1 below leaves the record at target 103.
  EXPECT_EQ(phone.get(server_->url("/mandar.php")).body, "OK");
  click("Logo1");
  EXPECT_EQ(json::parse(phone.get(server_->url("/record")).body)["data"]["TargetId"], 103);
}

// Six posts end up in five rows: the two scans of the image target share one row with count 2, and
// the unknown target, the two barcodes and the button have one row each.
TEST_P(ExchangeTest, EveryPostIsCountedForTheOrganiser) {
  HttpClient phone;
  scan(phone, TestContent::kImageTarget, "olmuhle_2d");
  scan(phone, TestContent::kImageTarget, "olmuhle_2d");
  scan(phone, "stranger-id", "stranger");
  lookup(phone, TestContent::kFullArticle);
  lookup(phone, "123");
  phone.postForm(server_->url("/recibir.php"), {{"id", "idLogo1"}, {"name", "nameLogo1"}});
  // Reads are not posts and are not counted.
  phone.get(server_->url("/record"));
  phone.get(server_->url("/mandar.php"));

  auto rows = server_->store().stats();
  // Returns a copy of the matching row. When there is none it records a failure and returns an
  // empty row, so the checks that follow can still run.
  auto find = [&](const std::string& kind, const std::string& item) {
    for (const auto& r : rows) {
      if (r.kind == kind && r.item == item) return r;
    }
    ADD_FAILURE() << "no row for " << kind << " " << item;
    return fairserver::StatRow{};
  };
  ASSERT_EQ(rows.size(), 5u);
  auto image = find("target", TestContent::kImageTarget);
  EXPECT_EQ(image.count, 2);
  EXPECT_TRUE(image.known);
  EXPECT_EQ(image.name, "olmuhle_2d");
  EXPECT_LE(image.firstMs, image.lastMs);
  EXPECT_GT(image.firstMs, 1600000000000);
  // Unregistered items are counted per kind and day, not one row per posted id.
  const std::string unregistered =
      fairserver::Event::unregisteredItem(fairserver::Event::utcDay(image.lastMs));
  // The row is found under the name built from the day of a server timestamp, not under
  // "stranger-id".
  EXPECT_FALSE(find("target", unregistered).known);
  auto article = find("barcode", TestContent::kFullArticle);
  // The post carried a barcode and no name, so this name must come from the imported article.
  EXPECT_EQ(article.name, "Galletas María");
  EXPECT_TRUE(article.known);
  // The unknown barcode has its own row beside the unknown target, because the kind is part of
  // what separates rows.
  EXPECT_EQ(find("barcode", unregistered).count, 1);
  EXPECT_EQ(find("button", "Logo1").count, 1);
}

TEST_P(ExchangeTest, HealthAndWrongMethods) {
  HttpClient client;
  HttpReply health = client.get(server_->url("/health"));
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
  // An address that exists but takes the other method answers 405, with the permitted method in
  // the Allow header, while an address that does not exist answers 404.
  HttpReply getPost = client.get(server_->url("/target/submit"));
  EXPECT_EQ(getPost.status, 405);
  EXPECT_EQ(getPost.header("allow"), "POST");
  HttpReply postGet = client.post(server_->url("/record"), "x=1");
  EXPECT_EQ(postGet.status, 405);
  HttpReply missing = client.get(server_->url("/nothing/here"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.statusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(missing.body, "Not Found");
}

TEST_P(ExchangeTest, DatabaseFailureIsAnErrorNotASuccess) {
  // The statistics table disappears under the running server.
  const std::string drop = "DROP TABLE events";
  if (GetParam() == Db::Sqlite) {
    sqlite3* db = nullptr;
    // Cuts off the 7 characters of "sqlite:" to get the plain file path. For PostgreSQL, db_ is
    // passed to the connection as it is.
    ASSERT_EQ(sqlite3_open(db_.substr(7).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  } else {
    pqxx::connection c(db_);
    pqxx::work w(c);
    w.exec(drop);
    // Without the commit the transaction would be rolled back when it is destroyed and the table
    // would still be there.
    w.commit();
  }
  HttpClient phone;
  HttpReply post = phone.postForm(server_->url("/target/submit"),
                                  {{"id", TestContent::kImageTarget}, {"name", "x"}});
  // Counting is part of the post: when the event cannot be stored, the client gets an error
  // although the target itself is known.
  EXPECT_EQ(post.status, 503);
  EXPECT_EQ(post.body, "Service Unavailable: the database failed");
  // The failed post hands out no cookie, so the read below comes from a client without a post and
  // answers "unknown".
  EXPECT_EQ(post.headerCount("set-cookie"), 0u);
  // Reads that do not need the lost table still work.
  EXPECT_EQ(json::parse(phone.get(server_->url("/record")).body)["status"], "unknown");
}

FAIR_BOTH_DATABASES(ExchangeTest);

}  // namespace
}  // namespace servertest
