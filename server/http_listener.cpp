#include "server/http_listener.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "server/bounded_task_queue.h"
#include "server/connection_stream.h"
#include "server/request_log.h"

namespace fairserver {
namespace {
// Status of the reply just written on this worker thread.
thread_local int tLastStatus = 0;
}  // namespace

HttpListener::HttpListener(const Limits& limits, int threads, SSL_CTX* tls)
    : limits_(limits), threads_(threads), tls_(tls) {
  new_task_queue = [this]() -> httplib::TaskQueue* {
    auto* queue = new BoundedTaskQueue(threads_, limits_.maxConnections);
    queue_.store(queue);
    return queue;
  };
  set_payload_max_length(limits_.maxBodyBytes);
  // Only for the Keep-Alive header the library writes; the loop below enforces both.
  set_keep_alive_max_count(static_cast<size_t>(limits_.keepAliveMaxRequests));
  set_keep_alive_timeout(std::max(1, limits_.keepAliveTimeoutMs / 1000));
  keepAlive_ = "timeout=" + std::to_string(std::max(1, limits_.keepAliveTimeoutMs / 1000)) +
               ", max=" + std::to_string(limits_.keepAliveMaxRequests);
  set_read_timeout(limits_.readTimeoutMs / 1000, (limits_.readTimeoutMs % 1000) * 1000);
  set_write_timeout(limits_.writeTimeoutMs / 1000, (limits_.writeTimeoutMs % 1000) * 1000);
  set_tcp_nodelay(true);
  // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second
  // server start on a port in use and silently take half of its connections.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    tLastStatus = res.status;
    if (requestLogger_) requestLogger_(req, res);
  });
}

HttpListener::~HttpListener() {
  shutdown(std::chrono::milliseconds(0));
}

int HttpListener::bind(const std::string& address, int port) {
  int bound = port;
  if (port == 0) {
    bound = bind_to_any_port(address);
    if (bound <= 0) bound = -1;
  } else if (!bind_to_port(address, port)) {
    bound = -1;
  }
  if (bound < 0) {
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) +
                             " (address in use or not available)");
  }
  // The library listens with a backlog of 5, so a burst of connections would see dropped SYNs
  // and one-second retries; listen() again only widens the queue.
  ::listen(svr_sock_.load(), SOMAXCONN);
  return bound;
}

void HttpListener::start() {
  thread_ = std::thread([this] {
    listen_after_bind();
    std::lock_guard lock(doneMutex_);
    done_ = true;
    doneChanged_.notify_all();
  });
  // stop() before the loop runs would be lost; wait for it.
  while (!is_running()) {
    {
      std::lock_guard lock(doneMutex_);
      if (done_) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void HttpListener::shutdown(std::chrono::milliseconds grace) {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  // Wakes the accepting thread; it closes the socket itself and then waits for its workers, which
  // finish the request they are on. The library's own stop() would also cut file transfers.
  socket_t listening = svr_sock_.load();
  if (listening != INVALID_SOCKET) ::shutdown(listening, SHUT_RDWR);
  {
    std::unique_lock lock(doneMutex_);
    if (!doneChanged_.wait_for(lock, grace, [&] { return done_; })) aborting_.store(true);
  }
  thread_.join();
  svr_sock_.store(INVALID_SOCKET);  // already closed by the accepting thread
}

void HttpListener::reject(socket_t sock) {
  if (!tls_) {
    static const char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
        "Content-Length: 19\r\nConnection: close\r\n\r\nService Unavailable";
    ssize_t ignored = ::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    ::shutdown(sock, SHUT_WR);
  }
  ::close(sock);
}

bool HttpListener::process_and_close_socket(socket_t sock) {
  if (BoundedTaskQueue::rejecting()) {
    reject(sock);
    return false;
  }
  if (stopping_.load()) {
    ::close(sock);
    return false;
  }
  int flags = ::fcntl(sock, F_GETFL, 0);
  ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
  int one = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_);
    if (ssl == nullptr || SSL_set_fd(ssl, sock) != 1) {
      if (ssl) SSL_free(ssl);
      ::close(sock);
      return false;
    }
  }
  ConnectionStream::Budget budget{limits_.maxHeaderBytes, limits_.maxBodyBytes,
                                  limits_.readTimeoutMs, limits_.writeTimeoutMs,
                                  limits_.requestTimeoutMs};
  ConnectionStream stream(sock, ssl, budget, aborting_);
  // Handlers reach the connection through it (file replies sent straight from the file).
  struct Current {
    explicit Current(ConnectionStream* s) { ConnectionStream::setCurrent(s); }
    ~Current() { ConnectionStream::setCurrent(nullptr); }
  } current(&stream);
  bool ok = false;
  try {
    ok = stream.handshake();
    int served = 0;
    BoundedTaskQueue* queue = queue_.load();
    auto giveUp = [&](int idleMs) {
      if (stopping_.load(std::memory_order_relaxed)) return true;
      // An idle kept-alive connection makes way when new connections wait for a worker.
      return served > 0 && idleMs >= 100 && queue != nullptr && queue->waiting() > 0;
    };
    while (ok && served < limits_.keepAliveMaxRequests) {
      int wait = served == 0 ? limits_.readTimeoutMs : limits_.keepAliveTimeoutMs;
      if (!stream.waitForRequest(wait, giveUp)) break;
      stream.beginRequest();
      RequestLog::markStart();
      tLastStatus = 0;
      bool closeConnection = served + 1 >= limits_.keepAliveMaxRequests || stopping_.load();
      bool closed = false;
      int status = 0;
      if (directHandler_ && !tls_) {
        status = directHandler_(stream, closeConnection, keepAlive_, closed);
        ok = status > 0;
      }
      if (status == 0) {
        ok = process_request(stream, closeConnection, closed, [](httplib::Request& req) {
          // Byte ranges are answered by the file handler alone.
          req.ranges.clear();
        });
        status = tLastStatus;
      }
      if (!stream.flush()) ok = false;
      ++served;
      // After a malformed or oversized request the rest of the stream cannot be trusted.
      if (status == 400 || status == 408 || status == 413 || status == 414 || status == 431) break;
      if (closed || stopping_.load()) break;
    }
  } catch (...) {
    ok = false;
  }
  stream.close();
  return ok;
}

}  // namespace fairserver
