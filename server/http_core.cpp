#include "server/http_core.h"

// h2o's evloop backend (H2O_USE_LIBUV=0 comes from the build).
#include <arpa/inet.h>
#include <fcntl.h>
#include <h2o.h>
#include <h2o/socket/evloop.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "server/worker_pool.h"

namespace fairserver {
namespace {

using Clock = std::chrono::steady_clock;

// Library-imposed facts, stated once.
// Bytes read from a file per write: a 2 MiB file in 8 turns of the loop; 64 KiB pieces (32 turns)
// reached only 0.5-0.8 of nginx's 2 MiB throughput in the benchmark, 256 KiB 0.96-1.12.
constexpr std::size_t kFileChunk = 256 * 1024;
constexpr int kSweepMs = 100;                 // how often stalled connections are looked for
constexpr int kLoopWaitMs = 50;               // longest sleep of a loop (stop requests)
constexpr std::size_t kQueuedPerWorker = 64;  // worker-pool jobs waiting, per worker
// Refused HTTPS connections whose handshake runs so that they can hear the 503, per loop; past
// this a refused HTTPS connection is closed at once (a handshake costs far more than a send).
constexpr int kTlsRefusalsPerLoop = 64;
// The host name h2o reports as the request's authority when no Host header came. A client
// naming it gets the same 400 as one without Host; .invalid is reserved and never resolves.
constexpr char kNoHost[] = "no-host.invalid";

enum Stage { Running = 0, Stopping = 1, Aborting = 2, Finished = 3 };

std::string_view view(h2o_iovec_t v) {
  return v.base ? std::string_view(v.base, v.len) : std::string_view();
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string peerAddress(h2o_conn_t* conn) {
  sockaddr_storage sa{};
  socklen_t len = conn->callbacks->get_peername(conn, reinterpret_cast<sockaddr*>(&sa));
  char host[NI_MAXHOST] = "";
  if (len == 0 || getnameinfo(reinterpret_cast<sockaddr*>(&sa), len, host, sizeof host, nullptr, 0,
                              NI_NUMERICHOST) != 0) {
    return "-";
  }
  return host;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// h2o keeps freed buffers in small per-thread caches (at most 16 per kind) and has no call to
// empty them when a thread ends, and its queue between threads is not freed by its destroy call
// (one small block per loop, not per request); the leak checker would report both.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:h2o_mem_alloc_recycle\n"
         "leak:h2o_multithread_create_queue\n";
}
#endif

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// What the core knows of one connection beyond the library: where it is in its life, so that
// the sweep can apply the right time limit. Shared with a file reply that outlives the map entry.
struct ConnState {
  HttpCore::Loop* loop = nullptr;
  h2o_socket_t* sock = nullptr;
  HttpCore::Listener* listener = nullptr;
  // What the last sweep saw: bytes waiting in the input buffer, bytes written, requests.
  std::size_t seenBuffered = 0, seenWritten = 0;
  int seenRequests = 0;
  Clock::time_point lastProgress = Clock::now();
  int requests = 0;
  int waitingForWorker = 0;  // requests of this connection in the worker pool
  bool sendingFile = false;
  bool shutDown = false;
};

struct HttpCore::Listener {
  int fd = -1;
  SSL_CTX* tls = nullptr;
  std::atomic<int> open{0};
};

struct HttpCore::Library {
  h2o_globalconf_t config{};
  struct Handler {
    h2o_handler_t super;
    HttpCore* core;
  };
};

namespace {
struct SweepEntry {
  h2o_timeout_entry_t super;
  HttpCore::Loop* loop;
};
struct ReplyReceiver {
  h2o_multithread_receiver_t super;
  HttpCore::Loop* loop;
};
}  // namespace

// A refused HTTPS connection: the handshake completes, the first bytes of the request are read
// away, the 503 is written and the connection closed; the read time limit bounds it all.
struct TlsRefusal {
  h2o_timeout_entry_t timer{};
  h2o_socket_t* sock = nullptr;
  HttpCore::Loop* loop = nullptr;
  bool answered = false;

  static TlsRefusal* of(h2o_socket_t* sock) { return static_cast<TlsRefusal*>(sock->data); }
  static void onHandshake(h2o_socket_t* sock, const char* err);
  static void onRead(h2o_socket_t* sock, const char* err);
  static void onWritten(h2o_socket_t* sock, const char* err);
  static void onTimeout(h2o_timeout_entry_t* entry);
  void end();
};

struct TlsRefusal;

struct HttpCore::Loop {
  HttpCore* core = nullptr;
  h2o_evloop_t* loop = nullptr;
  h2o_context_t ctx{};
  h2o_multithread_queue_t* queue = nullptr;
  ReplyReceiver* replyReceiver = nullptr;
  h2o_timeout_t sweepTimeout{};
  SweepEntry* sweepEntry = nullptr;
  h2o_timeout_t refusalTimeout{};
  std::unordered_set<TlsRefusal*> refusals;  // refused HTTPS connections being answered
  struct Accepting {
    h2o_socket_t* sock;
    Listener* listener;
    h2o_accept_ctx_t accept;
    Loop* loop;
  };
  std::vector<std::unique_ptr<Accepting>> accepting;
  std::unordered_map<h2o_socket_t*, std::shared_ptr<ConnState>> conns;
  std::atomic<int> open{0};
  std::thread thread;
  bool listenersClosed = false;

  void setUp();
  void run();
  void closeListeners();
  void sweep();
  void cut(ConnState& state);
  void refuse(h2o_socket_t* sock, Listener& listener);
  static void onAccept(h2o_socket_t* listener, const char* err);
  static void onClose(void* data);
  static void onSweep(h2o_timeout_entry_t* entry);
  static void onReplies(h2o_multithread_receiver_t* receiver, h2o_linklist_t* messages);
  std::shared_ptr<ConnState> stateOf(h2o_req_t* req);
};

namespace {

// A job for the worker pool and, once done, the message that carries its reply back to the
// connection's loop. The message part is plain C so h2o's list can hold it.
struct Job;
struct JobMessage {
  h2o_multithread_message_t super;
  Job* job;
};
struct Job {
  JobMessage message{};
  h2o_req_t* req = nullptr;
  std::shared_ptr<ConnState> state;
  HttpRequest::Owned request;
  HttpReply reply;
  Clock::time_point start;
  Job(const HttpRequest& r, Clock::time_point s) : request(r), start(s) { message.job = this; }
};

// Streams a file's bytes, one piece per write: the next piece is read when the library has
// written the last one, so a slow client holds one piece of memory, never the file.
struct FileSender {
  h2o_generator_t super;
  std::shared_ptr<ContentFolder::Opened> file;
  std::shared_ptr<ConnState> state;
  std::uint64_t next = 0;
  std::uint64_t left = 0;
  char* buffer = nullptr;

  static void proceed(h2o_generator_t* self, h2o_req_t* req) {
    auto* sender = reinterpret_cast<FileSender*>(self);
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sender->left, kFileChunk));
    ssize_t got = want == 0 ? 0
                            : ::pread(sender->file->fd, sender->buffer, want,
                                      static_cast<off_t>(sender->next));
    if (got <= 0 && want > 0) {
      // The file shrank or failed: the reply cannot be completed, so the connection ends.
      sender->finish();
      h2o_send(req, nullptr, 0, H2O_SEND_STATE_ERROR);
      return;
    }
    sender->next += static_cast<std::uint64_t>(got);
    sender->left -= static_cast<std::uint64_t>(got);
    h2o_iovec_t piece = h2o_iovec_init(sender->buffer, static_cast<std::size_t>(got));
    if (sender->left == 0) sender->finish();
    h2o_send(req, &piece, 1, sender->left == 0 ? H2O_SEND_STATE_FINAL : H2O_SEND_STATE_IN_PROGRESS);
  }
  static void stop(h2o_generator_t* self, h2o_req_t*) {
    reinterpret_cast<FileSender*>(self)->finish();
  }
  static void dispose(void* self) {
    auto* sender = static_cast<FileSender*>(self);
    sender->finish();
    sender->~FileSender();
  }
  void finish() {
    if (state) state->sendingFile = false;
    state.reset();
    file.reset();
  }
};

void addHeader(h2o_req_t* req, std::string_view name, std::string_view value) {
  h2o_iovec_t n = h2o_strdup(&req->pool, name.data(), name.size());
  h2o_iovec_t v = h2o_strdup(&req->pool, value.data(), value.size());
  h2o_add_header_by_str(&req->pool, &req->res.headers, n.base, n.len, 1, nullptr, v.base, v.len);
}

void sendReply(h2o_req_t* req, HttpReply& reply, const std::shared_ptr<ConnState>& state) {
  static h2o_generator_t nothingMore = {nullptr, nullptr};
  req->res.status = reply.status;
  req->res.reason = reasonPhrase(reply.status);
  if (reply.close) req->http1_is_persistent = 0;
  addHeader(req, "x-content-type-options", "nosniff");
  for (const auto& [name, value] : reply.headers) addHeader(req, name, value);
  if (!reply.contentType.empty()) {
    h2o_iovec_t v = h2o_strdup(&req->pool, reply.contentType.data(), reply.contentType.size());
    h2o_add_header(&req->pool, &req->res.headers, H2O_TOKEN_CONTENT_TYPE, nullptr, v.base, v.len);
  }
  const bool head = view(req->method) == "HEAD";
  if (reply.lengthWithoutBody) {
    req->res.content_length = static_cast<std::size_t>(reply.announcedLength);
    h2o_start_response(req, &nothingMore);
    h2o_send(req, nullptr, 0, H2O_SEND_STATE_FINAL);
    return;
  }
  if (reply.file && reply.length > 0) {
    req->res.content_length = static_cast<std::size_t>(reply.length);
    if (head) {
      h2o_start_response(req, &nothingMore);
      h2o_send(req, nullptr, 0, H2O_SEND_STATE_FINAL);
      return;
    }
    void* memory = h2o_mem_alloc_shared(&req->pool, sizeof(FileSender), FileSender::dispose);
    auto* sender = new (memory) FileSender();
    sender->super.proceed = FileSender::proceed;
    sender->super.stop = FileSender::stop;
    sender->file = std::move(reply.file);
    sender->state = state;
    if (state) state->sendingFile = true;
    sender->next = reply.first;
    sender->left = reply.length;
    sender->buffer = static_cast<char*>(h2o_mem_alloc_pool(
        &req->pool, static_cast<std::size_t>(std::min<std::uint64_t>(reply.length, kFileChunk))));
    h2o_start_response(req, &sender->super);
    FileSender::proceed(&sender->super, req);
    return;
  }
  req->res.content_length = reply.body.size();
  h2o_send_inline(req, reply.body.data(), reply.body.size());
}

// The request's head as sent: line and header bytes as the limits count them.
std::size_t requestLineBytes(const h2o_req_t* req) {
  return req->input.method.len + 1 + req->input.path.len + 1 + 8;
}

}  // namespace

std::shared_ptr<ConnState> HttpCore::Loop::stateOf(h2o_req_t* req) {
  h2o_socket_t* sock =
      req->conn->callbacks->get_socket ? req->conn->callbacks->get_socket(req->conn) : nullptr;
  auto it = conns.find(sock);
  return it == conns.end() ? nullptr : it->second;
}

namespace {

int onRequest(h2o_handler_t* self, h2o_req_t* req) {
  HttpCore* core = reinterpret_cast<HttpCore::Library::Handler*>(self)->core;
  return core->handle(req);
}

}  // namespace

namespace {

constexpr char kBusy[] =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 19\r\nConnection: close\r\n\r\nService Unavailable";

// A refused plain connection hears why at once. The request already sent is read away so that
// the close does not turn into a reset that destroys the answer on its way.
void rejectPlain(h2o_socket_t* sock) {
  int fd = h2o_socket_get_fd(sock);
  ssize_t sent = ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
  }
  h2o_socket_close(sock);
}

std::optional<HttpReply> strictness(const h2o_req_t* req, const Limits& limits) {
  if (req->version >= 0x101 && view(req->input.authority) == kNoHost) {
    return HttpReply::text(400, "Bad Request: an HTTP/1.1 request needs a Host header");
  }
  // The library hands a folded line (one starting with a blank, obsolete since RFC 7230) on as
  // a header without a name; a proxy may join it to the header before instead.
  for (std::size_t i = 0; i < req->headers.size; ++i) {
    if (req->headers.entries[i].name->len == 0) {
      return HttpReply::text(400, "Bad Request: folded header lines are not accepted");
    }
  }
  // A fragment is the client's own business and never part of a request target.
  if (view(req->input.path).find('#') != std::string_view::npos) {
    return HttpReply::text(400, "Bad Request: a request target holds no '#'");
  }
  const std::size_t line = requestLineBytes(req);
  if (line > limits.maxHeaderBytes) {
    return HttpReply::text(414, "URI Too Long: the request line is longer than " +
                                    std::to_string(limits.maxHeaderBytes) + " bytes");
  }
  // The library keeps Host, Content-Length and Transfer-Encoding to itself; Host is counted
  // from the authority, the two framing headers are short.
  std::size_t head = line + req->input.authority.len + 8;
  for (std::size_t i = 0; i < req->headers.size; ++i) {
    head += req->headers.entries[i].name->len + req->headers.entries[i].value.len + 4;
  }
  if (head > limits.maxHeaderBytes) {
    return HttpReply::text(431, "Request Header Fields Too Large: the head is longer than " +
                                    std::to_string(limits.maxHeaderBytes) + " bytes");
  }
  return std::nullopt;
}

void fillRequest(const h2o_req_t* req, HttpRequest& request, bool withClient) {
  std::string_view target = view(req->input.path);
  request.method = view(req->input.method);
  if (req->input.query_at != SIZE_MAX && req->input.query_at <= target.size()) {
    request.path = target.substr(0, req->input.query_at);
    request.query = target.substr(req->input.query_at + 1 <= target.size() ? req->input.query_at + 1
                                                                           : target.size());
  } else {
    request.path = target;
  }
  request.version = req->version;
  request.secure = req->input.scheme == &H2O_URL_SCHEME_HTTPS;
  // The peer's address costs a lookup per request: only taken for the request log.
  if (withClient) request.client = peerAddress(req->conn);
  request.headers.reserve(req->headers.size);
  for (std::size_t i = 0; i < req->headers.size; ++i) {
    const h2o_header_t& h = req->headers.entries[i];
    request.headers.emplace_back(view(*h.name), view(h.value));
  }
  request.body = view(req->entity);
}

}  // namespace

HttpCore::HttpCore(const Limits& limits, int loops, int workers, Handlers handlers)
    : limits_(limits),
      handlers_(std::move(handlers)),
      loopCount_(std::max(1, loops)),
      pool_(std::make_unique<WorkerPool>(
          std::max(1, workers),
          limits.maxQueued > 0
              ? static_cast<std::size_t>(limits.maxQueued)
              : static_cast<std::size_t>(std::max(1, workers)) * kQueuedPerWorker)),
      library_(std::make_unique<Library>()) {}

HttpCore::~HttpCore() {
  stop(std::chrono::milliseconds(0));
  for (auto& listener : listeners_) {
    if (listener->fd >= 0) ::close(listener->fd);
  }
  if (started_) h2o_config_dispose(&library_->config);
}

int HttpCore::listen(const std::string& address, int port, SSL_CTX* tls) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string where = address + ":" + std::to_string(port);
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
    throw std::runtime_error("cannot listen on " + where + " (not a numeric address)");
  }
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int yes = 1;
  // Only SO_REUSEADDR: SO_REUSEPORT would let a second server start on a port in use and
  // silently take half of its connections.
  bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes) == 0 &&
            ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
  freeaddrinfo(found);
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  if (!ok || ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on " + where + " (address in use or not available)");
  }
  auto listener = std::make_unique<Listener>();
  listener->fd = fd;
  listener->tls = tls;
  listeners_.push_back(std::move(listener));
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void HttpCore::start() {
  if (started_) return;
  started_ = true;
  // A client that goes away mid-reply must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Thousands of idle phones are thousands of descriptors.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  h2o_globalconf_t& config = library_->config;
  h2o_config_init(&config);
  config.server_name = h2o_iovec_init(H2O_STRLIT("fair-server"));
  config.max_request_entity_size = limits_.maxBodyBytes;
  config.http1.req_timeout = static_cast<uint64_t>(limits_.requestTimeoutMs);
  config.http1.upgrade_to_http2 = 0;
  config.handshake_timeout = static_cast<uint64_t>(limits_.readTimeoutMs);
  h2o_hostconf_t* host =
      h2o_config_register_host(&config, h2o_iovec_init(H2O_STRLIT(kNoHost)), 65535);
  h2o_pathconf_t* path = h2o_config_register_path(host, "/", 0);
  auto* handler =
      reinterpret_cast<Library::Handler*>(h2o_create_handler(path, sizeof(Library::Handler)));
  handler->super.on_req = onRequest;
  handler->core = this;

  // h2o's buffers recycle through per-thread lists, keyed by the thread that made the socket;
  // so every loop makes its own sockets (and queue) on its own thread.
  std::vector<std::future<void>> ready;
  for (int i = 0; i < loopCount_; ++i) {
    auto loop = std::make_unique<Loop>();
    loop->core = this;
    auto promise = std::make_shared<std::promise<void>>();
    ready.push_back(promise->get_future());
    loop->thread = std::thread([l = loop.get(), promise] {
      l->setUp();
      promise->set_value();
      l->run();
    });
    loops_.push_back(std::move(loop));
  }
  for (auto& f : ready) f.wait();
}

void HttpCore::Loop::setUp() {
  h2o_globalconf_t& config = core->library_->config;
  loop = h2o_evloop_create();
  h2o_context_init(&ctx, loop, &config);
  queue = h2o_multithread_create_queue(loop);
  replyReceiver = new ReplyReceiver{{}, this};
  h2o_multithread_register_receiver(queue, &replyReceiver->super, onReplies);
  h2o_timeout_init(loop, &sweepTimeout, kSweepMs);
  sweepEntry = new SweepEntry{{}, this};
  sweepEntry->super.cb = onSweep;
  h2o_timeout_link(loop, &sweepTimeout, &sweepEntry->super);
  h2o_timeout_init(loop, &refusalTimeout, static_cast<uint64_t>(core->limits_.readTimeoutMs));
  for (auto& listener : core->listeners_) {
    auto a = std::make_unique<Accepting>();
    a->listener = listener.get();
    a->loop = this;
    a->accept.ctx = &ctx;
    a->accept.hosts = config.hosts;
    a->accept.ssl_ctx = listener->tls;
    a->sock = h2o_evloop_socket_create(loop, ::dup(listener->fd), H2O_SOCKET_FLAG_DONT_READ);
    a->sock->data = a.get();
    h2o_socket_read_start(a->sock, onAccept);
    accepting.push_back(std::move(a));
  }
}

void HttpCore::stop(std::chrono::milliseconds grace) {
  if (!started_ || stage_.load() != Running) return;
  stage_.store(Stopping);
  // New connections are refused from here on: the loops close their copies of the listening
  // sockets on their next turn, these are the originals.
  for (auto& listener : listeners_) {
    if (listener->fd >= 0) ::close(listener->fd);
    listener->fd = -1;
  }
  const auto deadline = Clock::now() + grace;
  while (Clock::now() < deadline && (openConnections() > 0 || inFlight_.load() > 0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stage_.store(Aborting);
  // Jobs still queued run now; their replies meet cut connections and are dropped.
  pool_->stop();
  stage_.store(Finished);
  for (auto& loop : loops_) loop->thread.join();
}

int HttpCore::openConnections() const {
  int open = 0;
  for (const auto& listener : listeners_) open += listener->open.load();
  return open;
}

int HttpCore::handle(h2o_req_t* req) {
  const auto start = Clock::now();
  Loop* loop = nullptr;
  for (auto& l : loops_) {
    if (&l->ctx == req->conn->ctx) loop = l.get();
  }
  std::shared_ptr<ConnState> state = loop ? loop->stateOf(req) : nullptr;
  if (state) {
    ++state->requests;
    state->lastProgress = start;
  }
  HttpRequest request;
  fillRequest(req, request, static_cast<bool>(handlers_.served));

  // After a request with a body the connection closes: the library keeps the framing headers
  // (Content-Length, Transfer-Encoding) to itself, so a request whose framing a proxy in front
  // reads differently cannot be told apart here; with the close, nothing that follows such a
  // request on the connection is ever read as a request of its own.
  if (req->entity.base != nullptr || stage_.load() != Running ||
      (state && state->requests >= limits_.keepAliveMaxRequests)) {
    req->http1_is_persistent = 0;
  }
  auto finish = [&](HttpReply& reply) {
    if (handlers_.served) handlers_.served(request, reply, msSince(start));
    sendReply(req, reply, state);
  };
  if (auto refused = strictness(req, limits_)) {
    refused->close = true;
    finish(*refused);
    return 0;
  }
  if (auto reply = handlers_.quick(request)) {
    finish(*reply);
    return 0;
  }
  auto* job = new Job(request, start);
  job->req = req;
  job->state = state;
  if (state) ++state->waitingForWorker;
  ++inFlight_;
  const bool queued = pool_->post([this, job, loop] {
    try {
      job->reply = handlers_.slow(job->request.get());
    } catch (...) {
      job->reply = handlers_.failure(std::current_exception());
    }
    h2o_multithread_send_message(&loop->replyReceiver->super, &job->message.super);
  });
  if (!queued) {
    --inFlight_;
    if (state) --state->waitingForWorker;
    delete job;
    HttpReply busy = HttpReply::text(503, "Service Unavailable: the server is busy, try again");
    busy.header("Retry-After", "1");
    finish(busy);
  }
  return 0;
}

void HttpCore::Loop::run() {
  bool finishing = false;
  Clock::time_point giveUp;
  for (;;) {
    // -1 means an interrupted wait (EINTR), not the end of the loop.
    h2o_evloop_run(loop, kLoopWaitMs);
    const int stage = core->stage_.load();
    if (stage >= Stopping && !listenersClosed) closeListeners();
    if (stage == Finished) {
      if (!finishing) {
        finishing = true;
        giveUp = Clock::now() + std::chrono::seconds(1);
        sweep();
      }
      if (conns.empty() || Clock::now() > giveUp) break;
    }
  }
  // Replies of jobs that finished after the last run are dropped with their connections.
  h2o_evloop_run(loop, 0);
  while (!refusals.empty()) (*refusals.begin())->end();
  h2o_timeout_dispose(loop, &refusalTimeout);
  h2o_timeout_unlink(&sweepEntry->super);
  delete sweepEntry;
  h2o_timeout_dispose(loop, &sweepTimeout);
  h2o_multithread_unregister_receiver(queue, &replyReceiver->super);
  delete replyReceiver;
  h2o_multithread_destroy_queue(queue);
  // Closed sockets are freed on the loop's next turn.
  h2o_evloop_run(loop, 0);
  if (conns.empty()) {
    h2o_context_dispose(&ctx);
    h2o_evloop_run(loop, 0);
    h2o_evloop_destroy(loop);
  }
}

void HttpCore::Loop::closeListeners() {
  listenersClosed = true;
  for (auto& a : accepting) {
    h2o_socket_read_stop(a->sock);
    h2o_socket_close(a->sock);
    a->sock = nullptr;
  }
}

void HttpCore::Loop::refuse(h2o_socket_t* sock, Listener& listener) {
  if (listener.tls == nullptr) {
    rejectPlain(sock);
    return;
  }
  if (static_cast<int>(refusals.size()) >= kTlsRefusalsPerLoop || core->stage_.load() != Running) {
    h2o_socket_close(sock);
    return;
  }
  auto* refusal = new TlsRefusal();
  refusal->sock = sock;
  refusal->loop = this;
  refusal->timer.cb = TlsRefusal::onTimeout;
  sock->data = refusal;
  refusals.insert(refusal);
  h2o_timeout_link(loop, &refusalTimeout, &refusal->timer);
  h2o_socket_ssl_handshake(sock, listener.tls, nullptr, TlsRefusal::onHandshake);
}

void TlsRefusal::onHandshake(h2o_socket_t* sock, const char* err) {
  if (err != nullptr) {
    of(sock)->end();
    return;
  }
  h2o_socket_read_start(sock, onRead);
}

void TlsRefusal::onRead(h2o_socket_t* sock, const char* err) {
  TlsRefusal* self = of(sock);
  if (err != nullptr) {
    self->end();
    return;
  }
  h2o_buffer_consume(&sock->input, sock->input->size);
  if (self->answered) return;
  self->answered = true;
  h2o_iovec_t busy = h2o_iovec_init(kBusy, sizeof kBusy - 1);
  h2o_socket_write(sock, &busy, 1, onWritten);
}

void TlsRefusal::onWritten(h2o_socket_t* sock, const char*) {
  of(sock)->end();
}

void TlsRefusal::onTimeout(h2o_timeout_entry_t* entry) {
  H2O_STRUCT_FROM_MEMBER(TlsRefusal, timer, entry)->end();
}

void TlsRefusal::end() {
  if (h2o_timeout_is_linked(&timer)) h2o_timeout_unlink(&timer);
  loop->refusals.erase(this);
  h2o_socket_close(sock);
  delete this;
}

void HttpCore::Loop::onAccept(h2o_socket_t* listenerSock, const char* err) {
  if (err != nullptr) return;
  auto* a = static_cast<Accepting*>(listenerSock->data);
  Loop& l = *a->loop;
  HttpCore& core = *l.core;
  // A few per wake-up, so that one loop does not take every connection of a burst.
  for (int i = 0; i < 16; ++i) {
    h2o_socket_t* sock = h2o_evloop_socket_accept(listenerSock);
    if (sock == nullptr) return;
    if (a->listener->open.load() >= core.limits_.maxConnections || core.stage_.load() != Running) {
      l.refuse(sock, *a->listener);
      continue;
    }
    ++a->listener->open;
    auto state = std::make_shared<ConnState>();
    state->loop = &l;
    state->sock = sock;
    state->listener = a->listener;
    l.conns.emplace(sock, state);
    sock->on_close.cb = onClose;
    sock->on_close.data = state.get();
    h2o_accept(&a->accept, sock);
  }
}

void HttpCore::Loop::onClose(void* data) {
  auto* state = static_cast<ConnState*>(data);
  Loop* l = state->loop;
  --state->listener->open;
  l->conns.erase(state->sock);  // may free the state
}

void HttpCore::Loop::onSweep(h2o_timeout_entry_t* entry) {
  Loop* l = reinterpret_cast<SweepEntry*>(entry)->loop;
  l->sweep();
  h2o_timeout_link(l->loop, &l->sweepTimeout, entry);
}

void HttpCore::Loop::cut(ConnState& state) {
  if (state.shutDown) return;
  state.shutDown = true;
  // The library notices the closed socket on its next read or write and closes it itself.
  ::shutdown(h2o_socket_get_fd(state.sock), SHUT_RDWR);
}

void HttpCore::Loop::sweep() {
  const auto now = Clock::now();
  const int stage = core->stage_.load();
  const Limits& limits = core->limits_;
  for (auto& [sock, state] : conns) {
    ConnState& s = *state;
    if (s.shutDown) continue;
    if (stage >= Aborting) {
      cut(s);
      continue;
    }
    // Bytes that arrived show in the input buffer (a head or body not complete yet) or, once a
    // request is complete, in its reply; bytes that left in the count of bytes written.
    const std::size_t buffered = sock->input ? sock->input->size : 0;
    if (buffered != s.seenBuffered || sock->bytes_written != s.seenWritten ||
        s.requests != s.seenRequests) {
      s.seenBuffered = buffered;
      s.seenWritten = sock->bytes_written;
      s.seenRequests = s.requests;
      s.lastProgress = now;
    }
    if (s.waitingForWorker > 0) continue;  // the pool is bounded on its own
    const bool receiving = s.requests == 0 || buffered > 0;
    const bool idle = !s.sendingFile && !receiving;
    if (stage >= Stopping && (idle || (s.requests == 0 && buffered == 0))) {
      cut(s);
      continue;
    }
    const int limitMs = s.sendingFile ? limits.writeTimeoutMs
                        : receiving   ? limits.readTimeoutMs
                                      : limits.keepAliveTimeoutMs;
    if (now - s.lastProgress > std::chrono::milliseconds(limitMs)) cut(s);
  }
}

void HttpCore::Loop::onReplies(h2o_multithread_receiver_t* receiver, h2o_linklist_t* messages) {
  Loop* l = reinterpret_cast<ReplyReceiver*>(receiver)->loop;
  while (!h2o_linklist_is_empty(messages)) {
    auto* message = H2O_STRUCT_FROM_MEMBER(h2o_multithread_message_t, link, messages->next);
    h2o_linklist_unlink(&message->link);
    Job* job = reinterpret_cast<JobMessage*>(message)->job;
    if (job->state) {
      --job->state->waitingForWorker;
      job->state->lastProgress = Clock::now();
    }
    HttpReply& reply = job->reply;
    if (l->core->handlers_.served)
      l->core->handlers_.served(job->request.get(), reply, msSince(job->start));
    sendReply(job->req, reply, job->state);
    --l->core->inFlight_;
    delete job;
  }
}

}  // namespace fairserver
