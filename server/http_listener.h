#pragma once
// One listening socket (HTTP or HTTPS) on top of cpp-httplib's request handling. The listener
// owns the connection loop: bounded workers and connection count, keep-alive with a cap, request
// budgets through ConnectionStream, and a graceful stop that lets requests in flight finish.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "server/settings.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace fairserver {

class BoundedTaskQueue;

class HttpListener : public httplib::Server {
 public:
  // `tls` (not owned, may be null) makes this an HTTPS listener.
  HttpListener(const Limits& limits, int threads, SSL_CTX* tls);
  ~HttpListener() override;

  bool secure() const { return tls_ != nullptr; }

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
