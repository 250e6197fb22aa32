// The content files: types, lengths, HEAD, conditional GETs, byte ranges, streaming of a big
// file, and every way of asking for a path outside the content folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "server/file_responder.h"
#include "tests/server/http_client.h"
#include "tests/server/running_server.h"
#include "tests/server/test_content.h"
#include "tests/support/temp_folder.h"

namespace servertest {
namespace {

// Starts a server on a SQLite file with the test content folder but imports no content: files are
// served by their path in the folder, whether or not an entry refers to them. temp_ is declared
// first and so is removed last, after the server.
class FileServingTest : public testing::Test {
 protected:
  void SetUp() override {
    content_ = std::make_unique<TestContent>(temp_.path() / "content");
    server_ = std::make_unique<RunningServer>(RunningServer::settings(
        "sqlite:" + (temp_.path() / "fair.db").string(), content_->folder()));
  }
  // Joins the path on without encoding it, so a caller passes it in the form it has in an address.
  std::string url(const std::string& path) const { return server_->url("/files/" + path); }

  testsupport::TempFolder temp_;
  std::unique_ptr<TestContent> content_;
  std::unique_ptr<RunningServer> server_;
};

TEST_F(FileServingTest, TypesAndLengthsFollowTheFile) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"logos/olmuhle.png", "image/png"},
      {"images/stand.jpg", "image/jpeg"},
      {"videos/promo.avi", "video/x-msvideo"},
      {"bundles/robot.bundle", "application/octet-stream"},
      {"extra/model.glb", "model/gltf-binary"},
      {"extra/clip.MP4", "video/mp4"},
      {"extra/clip.webm", "video/webm"},
      {"extra/a.json", "application/json"},
      {"extra/readme.txt", "text/plain; charset=utf-8"},
      {"extra/page.html", "text/html; charset=utf-8"},
      {"extra/pack.zip", "application/octet-stream"},
      {"extra/photo.jpeg", "image/jpeg"},
  };
  // The other four files come with TestContent. These are filled with plain text, so the expected
  // types can follow from the file name alone, and clip.MP4 shows that the case of the extension
  // does not matter.
  for (const char* extra :
       {"extra/model.glb", "extra/clip.MP4", "extra/clip.webm", "extra/a.json", "extra/readme.txt",
        "extra/page.html", "extra/pack.zip", "extra/photo.jpeg"}) {
    TestContent::writeFile(content_->folder() / extra, std::string("bytes of ") + extra);
  }
  HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string bytes = TestContent::readFile(content_->folder() / c.path);
    HttpReply get = client.get(url(c.path));
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.header("content-type"), c.type);
    EXPECT_EQ(get.header("content-length"), std::to_string(bytes.size()));
    EXPECT_EQ(get.body, bytes);
    // HEAD must announce the same length and tag as GET while sending no body.
    HttpReply head = client.head(url(c.path));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), std::to_string(bytes.size()));
    EXPECT_EQ(head.header("etag"), get.header("etag"));
    EXPECT_TRUE(head.body.empty());
  }
}

TEST_F(FileServingTest, MissingFilesAnswerNotFoundWithItsReasonPhrase) {
  HttpClient client;
  // Covers a missing file, a missing file in an existing folder, and a folder with and without the
  // final slash: a folder is neither listed nor told apart from something missing.
  for (const char* path : {"nothing.png", "images/", "images", "images/nothing.jpg"}) {
    SCOPED_TRACE(path);
    HttpReply reply = client.get(url(path));
    EXPECT_EQ(reply.status, 404);
    // The app shows "404 Not Found" from the status line.
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(reply.body, "Not Found");
  }
  EXPECT_EQ(client.head(url("nothing.png")).status, 404);
}

TEST_F(FileServingTest, ConditionalGetsAnswerNotModified) {
  HttpClient client;
  const std::string path = "images/stand.jpg";
  HttpReply first = client.get(url(path));
  const std::string etag = first.header("etag");
  const std::string lastModified = first.header("last-modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(lastModified.empty());
  // Both sides are whole seconds, as an HTTP date holds no fractions. A date that cannot be parsed
  // becomes 0 and fails the comparison.
  EXPECT_EQ(fairserver::FileResponder::parseHttpDate(lastModified).value_or(0),
            std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(
                std::filesystem::last_write_time(content_->folder() / path))));

  struct Case {
    // The tag from the server already includes its quotes, so it can be put into these headers
    // unchanged, also after W/ or as the second item of a list.
    std::vector<std::string> headers;
    long status;
  } cases[] = {
      {{"If-None-Match: " + etag}, 304},
      {{"If-None-Match: W/" + etag}, 304},
      {{"If-None-Match: \"other\", " + etag}, 304},
      {{"If-None-Match: *"}, 304},
      {{"If-None-Match: \"other\""}, 200},
      {{"If-Modified-Since: " + lastModified}, 304},
      {{"If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT"}, 200},
      {{"If-Modified-Since: not a date"}, 200},
      // If-None-Match decides when both are sent.
      {{"If-None-Match: \"other\"", "If-Modified-Since: " + lastModified}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers.front());
    HttpReply reply = client.get(url(path), c.headers);
    EXPECT_EQ(reply.status, c.status);
    // The tag is sent with both answers, so a client that gets a 304 can still see which version
    // it holds.
    EXPECT_EQ(reply.header("etag"), etag);
    if (c.status == 304) {
      EXPECT_TRUE(reply.body.empty());
      // A 304 has no body but still reports the length of the full file.
      EXPECT_EQ(reply.header("content-length"), first.header("content-length"));
    } else {
      EXPECT_EQ(reply.body, first.body);
    }
  }

  // A changed file gets a new tag; the old one no longer matches.
  TestContent::writeFile(content_->folder() / path, TestContent::jpeg(30, 30));
  // Moves the file's time 5 seconds ahead, so it differs from the first version's even when the
  // rewrite falls within the same clock tick.
  std::filesystem::last_write_time(
      content_->folder() / path,
      std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  HttpReply changed = client.get(url(path), {"If-None-Match: " + etag});
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.header("etag"), etag);
}

// Compares each range header with the bytes it selects from the file on disk. Bounds count from 0
// and include both ends; "-500" means the last 500 bytes. An end past the file is cut to the last
// byte, while a start at or past the size gives 416.
TEST_F(FileServingTest, ByteRanges) {
  HttpClient client;
  const std::string path = "videos/promo.avi";
  const std::string bytes = TestContent::readFile(content_->folder() / path);
  const std::size_t size = bytes.size();
  struct Case {
    std::string range;
    long status;
    // Both are inclusive, so 10 and 10 is one byte. The 416 and 200 cases leave them at 0 and do
    // not read them.
    std::size_t first, last;  // for 206
  } cases[] = {
      {"bytes=0-99", 206, 0, 99},
      {"bytes=100-", 206, 100, size - 1},
      {"bytes=-500", 206, size - 500, size - 1},
      {"bytes=10-10", 206, 10, 10},
      {"bytes=" + std::to_string(size - 10) + "-" + std::to_string(size + 1000), 206, size - 10,
       size - 1},
      {"bytes=-" + std::to_string(size * 2), 206, 0, size - 1},
      {"bytes=" + std::to_string(size) + "-", 416, 0, 0},
      {"bytes=-0", 416, 0, 0},
      {"bytes=0-1,5-9", 200, 0, 0},  // several ranges: the whole file
      {"bytes=abc", 200, 0, 0},      // a range that cannot be read is ignored
      {"bytes=9-1", 200, 0, 0},
      {"items=0-9", 200, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    HttpReply reply = client.get(url(path), {"Range: " + c.range});
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 206) {
      // For "bytes=100-" this takes size - 100 bytes from offset 100. EXPECT_TRUE keeps a failure
      // from printing the binary body.
      EXPECT_TRUE(reply.body == bytes.substr(c.first, c.last - c.first + 1));
      EXPECT_EQ(reply.header("content-range"), "bytes " + std::to_string(c.first) + "-" +
                                                   std::to_string(c.last) + "/" +
                                                   std::to_string(size));
      EXPECT_EQ(reply.header("content-length"), std::to_string(c.last - c.first + 1));
    } else if (c.status == 416) {
      // No range can be given back here, so the header has a star in its place and tells the
      // client the real size.
      EXPECT_EQ(reply.header("content-range"), "bytes */" + std::to_string(size));
    } else {
      EXPECT_TRUE(reply.body == bytes);
    }
  }
  const std::string etag = client.get(url(path)).header("etag");
  // If-Range asks for the part only if the file is still the same: the current tag gives the
  // range, an old one gives the whole file, so a client does not join parts of two versions.
  EXPECT_EQ(client.get(url(path), {"Range: bytes=0-9", "If-Range: " + etag}).status, 206);
  EXPECT_EQ(client.get(url(path), {"Range: bytes=0-9", "If-Range: \"stale\""}).status, 200);
  HttpReply head = client.head(url(path), {"Range: bytes=0-9"});
  // A range also applies to HEAD: the length is that of the 10 selected bytes, not of the file.
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.header("content-length"), "10");
}

TEST_F(FileServingTest, BigFileStreamsWhole) {
  // 6,291,579 bytes: the odd 123 at the end make the last piece of a streamed answer shorter than
  // a full block of any usual size.
  std::string big(6 * 1024 * 1024 + 123, '\0');
  // The fixed seed gives the same bytes on each run, and random data makes a lost, repeated or
  // swapped block visible, which a file of zeros would hide.
  std::mt19937 gen(7);
  for (auto& c : big) c = static_cast<char>(gen());
  TestContent::writeFile(content_->folder() / "videos/big.mp4", big);
  HttpClient client;
  HttpReply reply = client.get(url("videos/big.mp4"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.size(), big.size());
  EXPECT_TRUE(reply.body == big);
  HttpReply tail = client.get(url("videos/big.mp4"), {"Range: bytes=5000000-"});
  EXPECT_EQ(tail.status, 206);
  // A range that starts deep inside the file and runs to its end: 1,291,579 bytes from offset
  // 5,000,000.
  EXPECT_TRUE(tail.body == big.substr(5000000));
}

TEST_F(FileServingTest, NoPathLeavesTheContentFolder) {
  // Outside the content folder, next to it: what every attempt tries to reach.
  TestContent::writeFile(temp_.path() / "secret.txt", "TOP-SECRET");
  // This file lies inside the folder, so its cases test the rule on names that start with a dot,
  // not the folder boundary.
  TestContent::writeFile(content_->folder() / ".hidden", "HIDDEN");
  std::filesystem::create_symlink(temp_.path() / "secret.txt", content_->folder() / "link.txt");
  // Makes "up" lead to the parent folder, so "up/secret.txt" has no ".." in it and can be caught
  // only by looking at where the path really ends.
  std::filesystem::create_directory_symlink(temp_.path(), content_->folder() / "up");
  std::filesystem::create_symlink(content_->folder() / "images/stand.jpg",
                                  content_->folder() / "inside.jpg");

  struct Case {
    const char* path;  // sent exactly as written
    // A path that is refused answers 404, the same as a missing file, and so does not reveal that
    // something is there. A broken percent escape such as %zz answers 400. The query after ? plays
    // no part in choosing the file.
    long status;
  } cases[] = {
      {"/files/../secret.txt", 404},
      {"/files/images/../../secret.txt", 404},
      {"/files/%2e%2e/secret.txt", 404},
      {"/files/%2E%2E/secret.txt", 404},
      {"/files/.%2e/secret.txt", 404},
      {"/files/..%2fsecret.txt", 404},
      {"/files/..%2Fsecret.txt", 404},
      {"/files/images%2f..%2f..%2fsecret.txt", 404},
      {"/files/..\\secret.txt", 404},
      {"/files/..%5csecret.txt", 404},
      {"/files/%252e%252e/secret.txt", 404},  // double-encoded: a file named "%2e%2e"
      {"/files/images/stand.jpg%00.png", 404},
      {"/files/%00", 404},
      {"/files//etc/passwd", 404},
      {"/files/./images/stand.jpg", 404},
      {"/files/link.txt", 404},       // symlink to a file outside
      {"/files/up/secret.txt", 404},  // symlinked folder outside
      {"/files/.hidden", 404},
      {"/files/%2ehidden", 404},
      {"/files/images/stand.jpg/", 404},
      {"/files/%zz", 400},
      {"/files/images/stand.jp%", 400},
      {"/files/inside.jpg", 200},  // a symlink that stays inside is fine
      {"/files/images/stand.jpg?x=../../secret.txt", 200},
  };
  HttpClient client;
  // Sends "./" and "../" segments as written. If the client resolved them first, those requests
  // would reach the server as ordinary paths and test nothing.
  client.setPathAsIs(true);
  const std::string root = server_->url("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HttpReply reply = client.get(root + c.path);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    // The body is searched on each case, whatever its status, so an error page that quotes a
    // file's content fails too.
    EXPECT_EQ(reply.body.find("TOP-SECRET"), std::string::npos);
    EXPECT_EQ(reply.body.find("HIDDEN"), std::string::npos);
  }
  // Raw bytes a URL library will not send: a NUL byte and a bare backslash path.
  for (std::string request :
       {std::string("GET /files/images/stand.jpg\0.png HTTP/1.1\r\nConnection: close\r\n\r\n", 64),
        std::string("GET /files/..\\..\\secret.txt HTTP/1.1\r\nConnection: close\r\n\r\n")}) {
    // Written straight to the port. The first request is built with its length of 64, because a
    // string made from the bare literal would end at the NUL after 27 characters.
    std::string answer = rawExchange(server_->server().port(), request);
    // Searching backwards from position 0 can match at the start alone, so the answer has to begin
    // with a 4xx status line.
    EXPECT_NE(answer.rfind("HTTP/1.1 4", 0), std::string::npos) << answer.substr(0, 40);
    EXPECT_EQ(answer.find("TOP-SECRET"), std::string::npos);
  }
}

}  // namespace
}  // namespace servertest
