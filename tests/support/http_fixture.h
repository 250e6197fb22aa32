#pragma once
// A real HTTP (or HTTPS) server on 127.0.0.1 with an ephemeral port, for tests that exchange with
// a web server. Replies are scripted per path; every request is recorded so a test can check what
// a client sent. The server runs on its own threads from construction until stop() or
// destruction; stopping is quick also while clients hold idle keep-alive connections or while a
// reply is delayed or trickling.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What the server answers on one path.
struct Reply {
  enum class Drop {
    None,
    // Close the connection without sending anything (after `delay`).
    BeforeReply,
    // Send the status line, the headers (with the full Content-Length) and the first `dropAfter`
    // bytes of the body, then close the connection.
    MidBody,
  };

  int status = 200;
  // Reason phrase on the status line; "" gives the library's standard one. A reply with its own
  // phrase is written as is, followed by "Connection: close" (trickle and drop do not apply).
  std::string reason{};
  std::string body{};
  std::string contentType = "text/plain";
  // Extra headers, in order; a name may repeat (several Set-Cookie).
  HeaderList headers{};
  // Wait this long before answering (the request is recorded at once).
  std::chrono::milliseconds delay{0};
  // When > 0: send the body in chunks of this many bytes with `trickleEvery` between chunks. The
  // Content-Length header is sent first, so a client can follow the progress.
  std::size_t trickleChunk = 0;
  std::chrono::milliseconds trickleEvery{0};
  // Send the body with chunked transfer encoding: no Content-Length, so the length is unknown to
  // the client until the end. Chunks follow trickleChunk/trickleEvery when set.
  bool chunked = false;
  Drop drop = Drop::None;
  std::size_t dropAfter = 0;
};

// One request as the server received it.
struct RecordedRequest {
  std::string method;  // "GET", "POST", "HEAD"
  std::string path;    // without the query
  std::string target;  // path and query as sent
  std::string body;    // raw bytes
  HeaderList headers{};
  // The client's port of the connection it came on: equal ports mean a reused connection.
  int clientPort = 0;
  // Cookies the client sent (from the Cookie header), by name.
  std::map<std::string, std::string> cookies;

  // Value of the first header with this name (any case); "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  // The body decoded as application/x-www-form-urlencoded, fields in body order.
  HeaderList formFields() const;
};

class HttpFixture {
 public:
  struct Options {
    // Both set: serve HTTPS with this PEM certificate (chain) and private key.
    std::string certFile{};
    std::string keyFile{};
    // Worker threads. Each open connection holds one as long as it is open, also while idle
    // between requests (up to 5 s keep-alive); more connections than threads wait for a free one.
    std::size_t threads = 32;
  };
  using Handler = std::function<Reply(const RecordedRequest&)>;

  HttpFixture();
  explicit HttpFixture(Options options);
  ~HttpFixture();
  HttpFixture(const HttpFixture&) = delete;
  HttpFixture& operator=(const HttpFixture&) = delete;

  // Answers every method (GET, HEAD, POST) on exactly this path (query ignored). Paths without a
  // route get 404 with an empty body. Routes may be changed while the server runs.
  void route(const std::string& path, Reply reply);
  // The reply is computed per request; runs on a server thread.
  void route(const std::string& path, Handler handler);

  // "http://127.0.0.1:PORT" (or https).
  std::string baseUrl() const;
  // baseUrl() + path.
  std::string url(std::string_view path) const;
  int port() const { return port_; }
  bool tls() const { return tls_; }

  // Requests in the order they arrived.
  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  std::vector<RecordedRequest> requestsTo(std::string_view path) const;
  void clearRequests();

  // Stops the server; pending delays and trickles end at once, open connections are closed.
  // Idempotent; the destructor calls it.
  void stop();

  // A loopback port on which nothing listens (bound once, then released).
  static int deadPort();

 private:
  void handle(const httplib::Request& request, void* response);
  bool waitUnlessStopping(std::chrono::milliseconds duration);
  void writeRaw(const httplib::Request& request, const Reply& reply) const;
  // Shuts down server-side connections on our port: one (peer port given) or all (-1).
  void shutdownConnections(int peerPort) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<std::string, Handler, std::less<>> routes_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace testsupport
