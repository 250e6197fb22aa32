#pragma once
// The server's one HTTP path: h2o's event loops (libh2o-evloop, through its public API only)
// parse every request on every listener, plain or TLS, and hand it to the server's handlers as
// an HttpRequest. On top of the library the core adds what a fair's crowded Wi-Fi needs:
//
//  - a connection cap per listener that answers 503 at once instead of queueing (over HTTPS
//    after the handshake, for a bounded number of refused connections at a time);
//  - a time limit for every phase: the whole request (library), a stall while a request arrives,
//    an idle kept-alive connection, a stall while a reply leaves;
//  - strict requests: HTTP/1.1 without Host, request lines and heads over the limit (414, 431);
//    a connection that carried a request body is closed after the reply (see http_core.cpp);
//  - blocking work (the database) on a bounded worker pool, never on an event loop;
//  - a graceful stop: no new connections, idle ones closed, requests in flight finished.
//
// Threads: `loops` event-loop threads share the listening sockets; each connection stays on the
// loop that accepted it. Handlers marked quick run on the loop thread and must not block; the
// others run on the worker pool and their replies go back to the connection's loop.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http_exchange.h"
#include "server/settings.h"

typedef struct ssl_ctx_st SSL_CTX;
struct st_h2o_req_t;

namespace fairserver {

class WorkerPool;

class HttpCore {
 public:
  struct Handlers {
    // On the loop thread: a reply, or nothing when the request needs the worker pool.
    std::function<std::optional<HttpReply>(const HttpRequest&)> quick;
    // On a worker thread; may block. Exceptions are the caller's (see `failure`).
    std::function<HttpReply(const HttpRequest&)> slow;
    // The reply for an exception thrown by `slow`.
    std::function<HttpReply(std::exception_ptr)> failure;
    // After each reply is started, on the loop thread (the request log); may be empty, and
    // HttpRequest::client is only filled when it is set.
    std::function<void(const HttpRequest&, const HttpReply&, double ms)> served;
  };

  HttpCore(const Limits& limits, int loops, int workers, Handlers handlers);
  ~HttpCore();
  HttpCore(const HttpCore&) = delete;
  HttpCore& operator=(const HttpCore&) = delete;

  // Binds a listener before start(); `tls` (not owned, may be null) makes it HTTPS. Returns the
  // bound port (`port` 0 picks a free one). Throws std::runtime_error when it cannot listen.
  int listen(const std::string& address, int port, SSL_CTX* tls);

  void start();
  // Stops accepting, closes idle connections, lets requests in flight finish for up to
  // `grace`, then cuts what is left. Safe to call more than once.
  void stop(std::chrono::milliseconds grace);

  // Open connections over all listeners (for tests and the benchmark's report).
  int openConnections() const;

  // Called by the library for each request, on the loop thread of its connection.
  int handle(st_h2o_req_t* req);

  struct Loop;
  struct Listener;
  struct Library;

 private:
  friend struct Loop;
  Limits limits_;
  Handlers handlers_;
  int loopCount_;
  std::unique_ptr<WorkerPool> pool_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<std::unique_ptr<Loop>> loops_;
  std::unique_ptr<Library> library_;
  std::atomic<int> stage_{0};
  std::atomic<int> inFlight_{0};  // requests handed to the worker pool and not answered yet
  bool started_ = false;
};

}  // namespace fairserver
