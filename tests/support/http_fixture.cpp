/*
 * Runs a scripted web server on loopback for tests, using cpp-httplib. The constructor binds a
 * port and starts a listening thread; for a GET or POST request, a worker then enters handle(),
 * which records the request, looks up the route, calls its handler and turns the resulting Reply
 * into a normal, raw, chunked, trickled or broken-off response. Breaking a connection is done from
 * outside the library, by searching the process's open descriptors for the socket with the
 * matching ports. One mutex guards the routes, the recorded requests and the stopping flag, and a
 * condition variable lets stop() cut short waiting replies.
 */
#include "tests/support/http_fixture.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

namespace {

// The sizes are compared first because std::equal is given no end for b. The casts keep tolower
// within its valid range when char is signed.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips spaces only; tabs and other whitespace stay.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Takes either letter case and gives -1 for a non-hex character, which formDecode uses to
// recognise a malformed escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes '+' to a space and %XX to one byte, so "a+b%21" becomes "a b!". A '%' without two hex
// digits after it is kept literally: "5%" stays "5%".
std::string formDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      // Skips the two digits; the loop's own increment passes the '%'.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Local and peer port of a connected IPv4 loopback TCP socket; false for anything else.
bool loopbackPorts(int fd, int& localPort, int& peerPort) {
  sockaddr_in local{}, peer{};
  socklen_t length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      length != sizeof local || local.sin_family != AF_INET)
    return false;
  length = sizeof peer;
  // A listening socket has no peer, so getpeername fails and the listener is left out.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || length != sizeof peer)
    return false;
  if (local.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return false;
  localPort = ntohs(local.sin_port);
  peerPort = ntohs(peer.sin_port);
  return true;
}

// Calls fn(fd) for every open descriptor of this process.
template <class Fn>
void forEachDescriptor(Fn fn) {
  // Relies on Linux procfs, where each entry's name is a descriptor number. Without it the
  // function does nothing.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  const int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that this directory scan
    // itself uses.
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    fn(static_cast<int>(fd));
  }
  closedir(dir);
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equalsIgnoringCase(h.first, name); });
}

// Splits before decoding, so an escaped %26 or %3D stays inside its field. "a=1&b&c=x=y" gives (a,
// 1), (b, "") and (c, "x=y"). An empty piece between two '&' gives a field with empty name and
// value, while a trailing '&' adds nothing.
HeaderList RecordedRequest::formFields() const {
  HeaderList fields;
  std::string_view rest = body;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos)
      fields.emplace_back(formDecode(pair), "");
    else
      fields.emplace_back(formDecode(pair.substr(0, eq)), formDecode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return fields;
}

HttpFixture::HttpFixture() : HttpFixture(Options{}) {}

HttpFixture::HttpFixture(Options options) {
  // A client that goes away mid-reply must not kill the test process with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // Both files are needed; with just one of them set the server speaks plain HTTP.
  tls_ = !options.certFile.empty() && !options.keyFile.empty();
  if (tls_) {
    auto server =
        std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    if (!server->is_valid())
      throw std::runtime_error("HTTPS fixture: unusable certificate or key " + options.certFile);
    server_ = std::move(server);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // At least one worker, so an option of 0 still serves requests.
  const std::size_t threads = std::max<std::size_t>(1, options.threads);
  // The library takes ownership of the pool. The count is captured by value because the factory
  // runs on the server thread, possibly after this constructor's locals are gone.
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_keep_alive_max_count(1000);
  // Headers and body go out in separate writes; without this, Nagle's algorithm and the client's
  // delayed acknowledgement add about 40 ms to every reply.
  server_->set_tcp_nodelay(true);
  auto handler = [this](const httplib::Request& rq, httplib::Response& rs) { handle(rq, &rs); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);

  // Bound before the thread starts, so port_ is fixed by the time workers read it without the
  // lock.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("HTTP fixture: cannot bind a loopback port");
  // The library listens with a backlog of 5; many simultaneous connects would then wait for SYN
  // retransmits. Raise it on the listening socket.
  forEachDescriptor([this](int fd) {
    int accepting = 0;
    socklen_t length = sizeof accepting;
    sockaddr_in local{};
    socklen_t addressLength = sizeof local;
    // The listener is the one socket that is both accepting and bound to our port. Calling
    // listen() again on it just replaces its backlog.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) == 0 && accepting &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &addressLength) == 0 &&
        local.sin_family == AF_INET && ntohs(local.sin_port) == port_)
      listen(fd, SOMAXCONN);
  });
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the server runs would be lost, so wait until it does.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpFixture::~HttpFixture() {
  stop();
}

void HttpFixture::stop() {
  // After the first stop the thread has been joined, which makes further calls return here.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a waiter cannot check the flag, miss the notification and then
    // sleep for its full duration.
    stopping_ = true;
  }
  wake_.notify_all();
  server_->stop();
  // Workers waiting on idle keep-alive connections would otherwise sit out their timeout. Keep
  // closing connections until every worker has ended (one may just have been accepted).
  std::atomic<bool> joined{false};
  std::thread closer([this, &joined] {
    while (!joined.load()) {
      shutdownConnections(-1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  thread_.join();
  joined = true;
  // The closer refers to the local flag, so it must end before this function returns.
  closer.join();
}

// Matching on the local port picks the server's end. A client in the same process has our port as
// its peer instead, so its own socket is not touched here.
void HttpFixture::shutdownConnections(int peerPort) const {
  forEachDescriptor([&](int fd) {
    int local = 0, peer = 0;
    if (loopbackPorts(fd, local, peer) && local == port_ && (peerPort < 0 || peer == peerPort))
      shutdown(fd, SHUT_RDWR);
  });
}

// Builds the whole response by hand because the reason phrase is custom, then sends it on the
// connection's own socket, found by the client's port.
void HttpFixture::writeRaw(const httplib::Request& rq, const Reply& reply) const {
  std::string raw = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
  raw += "Content-Type: " + reply.contentType + "\r\n";
  raw += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  raw += "Connection: close\r\n";
  for (const auto& [name, value] : reply.headers) raw += name + ": " + value + "\r\n";
  raw += "\r\n";
  // A HEAD response carries no body, though Content-Length above still states its size.
  if (rq.method != "HEAD") raw += reply.body;

  int connection = -1;
  forEachDescriptor([&](int fd) {
    int local = 0, peer = 0;
    if (loopbackPorts(fd, local, peer) && local == port_ && peer == rq.remote_port) connection = fd;
  });
  if (connection < 0) return;
  std::size_t sent = 0;
  // One call may take only part of the data, so the loop continues from what was sent and gives up
  // on an error or a closed connection.
  while (sent < raw.size()) {
    ssize_t n = 0;
    if (rq.ssl)  // this thread alone uses the connection's TLS state while it serves the request
      n = SSL_write(const_cast<SSL*>(rq.ssl), raw.data() + sent,
                    static_cast<int>(raw.size() - sent));
    else
      n = send(connection, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // The library's own response then fails to go out, and it closes the connection.
  shutdown(connection, SHUT_RDWR);
}

// Returns true when the full duration passed and false when the server is stopping, at once if the
// flag was already set. It takes mutex_, so the caller must not hold it.
bool HttpFixture::waitUnlessStopping(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void HttpFixture::route(const std::string& path, Reply reply) {
  // Each call returns a fresh copy, so handle() can move the body out without spoiling the route
  // for later requests.
  route(path, Handler([reply = std::move(reply)](const RecordedRequest&) { return reply; }));
}

void HttpFixture::route(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

std::string HttpFixture::baseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string HttpFixture::url(std::string_view path) const {
  return baseUrl() + std::string(path);
}

std::vector<RecordedRequest> HttpFixture::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, since workers may append to the list as soon as the lock is released.
  return requests_;
}

std::size_t HttpFixture::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::vector<RecordedRequest> HttpFixture::requestsTo(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_)
    if (r.path == path) out.push_back(r);
  return out;
}

void HttpFixture::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// The response comes as void* because the header forward-declares httplib's Server and Request but
// not its Response.
void HttpFixture::handle(const httplib::Request& rq, void* response) {
  auto& rs = *static_cast<httplib::Response*>(response);
  RecordedRequest record;
  record.method = rq.method;
  record.path = rq.path;
  record.target = rq.target;
  record.body = rq.body;
  record.clientPort = rq.remote_port;
  for (const auto& [name, value] : rq.headers) {
    record.headers.emplace_back(name, value);
    if (!equalsIgnoringCase(name, "Cookie")) continue;
    // "a=1; b=2" is cut at the semicolon and trimmed into a=1 and b=2. An item without '=' gets an
    // empty value, and a repeated name keeps the last one.
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto semicolon = rest.find(';');
      const std::string_view item = trim(rest.substr(0, semicolon));
      const auto eq = item.find('=');
      if (!item.empty()) {
        if (eq == std::string_view::npos)
          record.cookies[std::string(item)] = "";
        else
          record.cookies[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
      }
      if (semicolon == std::string_view::npos) break;
      rest.remove_prefix(semicolon + 1);
    }
  }

  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(record);
    // The handler is copied out and called after the lock is released, so it may itself call
    // route() or requests() and does not hold up other workers.
    if (auto it = routes_.find(rq.path); it != routes_.end()) handler = it->second;
  }
  Reply reply = handler ? handler(record) : Reply{.status = 404, .contentType = "text/plain"};

  // A stop during the delay ends the connection without the scripted reply.
  if (reply.delay.count() > 0 && !waitUnlessStopping(reply.delay)) {
    shutdownConnections(rq.remote_port);
    return;
  }
  if (reply.drop == Reply::Drop::BeforeReply) {
    // Writing the response then fails and the library closes the connection.
    shutdownConnections(rq.remote_port);
    rs.status = 500;
    return;
  }

  if (!reply.reason.empty()) {
    writeRaw(rq, reply);
    return;
  }
  rs.status = reply.status;
  // The library's header container is a multimap, so repeated names such as Set-Cookie all go out.
  for (const auto& [name, value] : reply.headers) rs.headers.emplace(name, value);
  // The plain path hands over the body in one go. trickleEvery alone does not leave it; that takes
  // a chunk size, chunked encoding or a drop.
  if (reply.trickleChunk == 0 && reply.drop == Reply::Drop::None && !reply.chunked) {
    rs.set_content(reply.body, reply.contentType);
    return;
  }
  // The library asks for the body after handle() has returned, so the providers share ownership of
  // it.
  auto body = std::make_shared<const std::string>(std::move(reply.body));
  const std::size_t chunk = reply.trickleChunk;
  const auto every = reply.trickleEvery;
  const bool dropping = reply.drop == Reply::Drop::MidBody;
  // Capped at the body size, so dropAfter 50 on a 10-byte body gives 10.
  const std::size_t dropAt = std::min(reply.dropAfter, body->size());
  // Writes the next piece of the body at `offset`; false closes the connection.
  auto next = [this, body, chunk, every, dropping, dropAt](std::size_t offset,
                                                           httplib::DataSink& sink) {
    // With a 10-byte body, chunk 4 and dropAt 6, the pieces are 4 and 2 bytes; the call at offset
    // 6 then returns false and cuts the connection.
    if (dropping && offset >= dropAt) return false;
    // No pause before the first piece, only between pieces. A stop during the pause ends the
    // reply.
    if (offset > 0 && every.count() > 0 && !waitUnlessStopping(every)) return false;
    std::size_t n = body->size() - offset;
    if (chunk > 0) n = std::min(n, chunk);
    if (dropping) n = std::min(n, dropAt - offset);
    return sink.write(body->data() + offset, n);
  };
  if (reply.chunked) {
    rs.set_chunked_content_provider(reply.contentType,
                                    [body, next](std::size_t offset, httplib::DataSink& sink) {
                                      // Without a known length the end must be signalled
                                      // explicitly. This check comes first because next() would
                                      // otherwise compute an empty piece.
                                      if (offset >= body->size()) {
                                        sink.done();
                                        return true;
                                      }
                                      return next(offset, sink);
                                    });
  } else {
    rs.set_content_provider(body->size(), reply.contentType,
                            [next](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                              return next(offset, sink);
                            });
  }
}

// Port 0 lets the kernel choose, and getsockname reads back its choice. The socket never listens,
// and nothing keeps the port reserved once it is closed.
int HttpFixture::deadPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("deadPort: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("deadPort: cannot bind a loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace testsupport
