#pragma once
// One listening socket (HTTP or HTTPS) on top of cpp-httplib's request handling. The listener
// owns the connection loop: bounded workers and connection count, keep-alive with a cap, request
// budgets through ConnectionStream, and a graceful stop that lets requests in flight finish.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "server/settings.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace fairserver {

class BoundedTaskQueue;
class ConnectionStream;

class HttpListener : public httplib::Server {
 public:
  // `tls` (not owned, may be null) makes this an HTTPS listener.
  HttpListener(const Limits& limits, int threads, SSL_CTX* tls);
  ~HttpListener() override;

  bool secure() const { return tls_ != nullptr; }

  // Called after each reply is written (instead of set_logger, which the listener uses itself).
  void setRequestLogger(httplib::Logger logger) { requestLogger_ = std::move(logger); }

  // Offered each request of a plain connection before the library parses it: answers it and
  // returns its status (-1 when the reply could not be written), or returns 0 having read
  // nothing. Gets the Keep-Alive header value and whether the reply must close the connection;
  // sets `closed` when the connection ends after the reply.
  using DirectHandler = std::function<int(ConnectionStream& stream, bool closeConnection,
                                          const std::string& keepAlive, bool& closed)>;
  void setDirectHandler(DirectHandler handler) { directHandler_ = std::move(handler); }

  // Binds `address`:`port` (0 picks a free port) and returns the port. Throws on failure.
  int bind(const std::string& address, int port);

  // Starts accepting on a thread of its own; returns once the listener runs.
  void start();

  // Stops accepting, closes idle connections, lets requests in flight finish for up to `grace`,
  // then cuts what is left. Safe to call more than once.
  void shutdown(std::chrono::milliseconds grace);

 private:
  bool process_and_close_socket(socket_t sock) override;
  void reject(socket_t sock);

  Limits limits_;
  httplib::Logger requestLogger_;
  DirectHandler directHandler_;
  std::string keepAlive_;
  int threads_;
  SSL_CTX* tls_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> aborting_{false};
  std::atomic<BoundedTaskQueue*> queue_{nullptr};
  std::mutex doneMutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
};

}  // namespace fairserver
