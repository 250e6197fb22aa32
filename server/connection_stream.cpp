/*
 * Moves bytes between one socket, plain or TLS, and the HTTP library, with time and size limits on
 * the way. Incoming bytes land in buffer_ through fill(), and read() hands them out between begin_
 * and end_ while account() counts them as head or body. Outgoing bytes gather in pending_ and
 * leave through writeSome(), which also sends file bytes. Each wait goes through a short poll, so
 * the shared abort flag is noticed soon. Once failed_ is set, writing stops and close() skips its
 * polite steps; beginRequest() must run before each further request to renew the limits.
 */
#include "server/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fairserver {
namespace {

constexpr int kSliceMs = 20;  // waits are cut in slices so an abort is seen quickly

// One pointer per thread, so code running under a request finds the connection of its own thread.
// It owns nothing: whoever sets it has to clear it before the stream goes away.
thread_local ConnectionStream* tCurrent = nullptr;

// Any other address family gives an empty ip and leaves port as it was. Ports arrive in network
// byte order, so the bytes 0x1F 0x90 become 8080.
void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  ip = text;
}

}  // namespace

// Calling beginRequest() here gives deadline_ a real value; left at the clock's epoch, the first
// read would count as too late.
ConnectionStream::ConnectionStream(int fd, SSL* ssl, const Budget& budget,
                                   const std::atomic<bool>& abort)
    : fd_(fd), ssl_(ssl), budget_(budget), abort_(abort) {
  beginRequest();
}

// Frees without flushing: replies still in pending_ are lost unless close() ran first. close()
// leaves ssl_ null and fd_ at -1, so nothing is released twice.
ConnectionStream::~ConnectionStream() {
  if (ssl_) SSL_free(ssl_);
  if (fd_ >= 0) ::close(fd_);
}

// With 45 ms left the polls last 20, 20 and 5 ms, and the abort flag is looked at before each.
// Less than a whole millisecond left counts as expired. A true result may also mean a hang-up or
// socket error, which the next read or write then reports.
bool ConnectionStream::waitFor(short events, Clock::time_point until) const {
  while (true) {
    if (abort_.load(std::memory_order_relaxed)) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, events, 0};
    int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

bool ConnectionStream::handshake() {
  if (!ssl_) return true;
  // One end time for the whole handshake, not one per wait, so a client sending it in small pieces
  // gains no extra time.
  auto until = Clock::now() + std::chrono::milliseconds(budget_.readTimeoutMs);
  while (true) {
    // SSL_get_error() also looks at the thread's error queue, so an old entry left by another
    // connection would be taken for a failure of this call. The same clearing precedes the other
    // TLS calls.
    ERR_clear_error();
    int rc = SSL_accept(ssl_);
    if (rc == 1) return true;
    int error = SSL_get_error(ssl_, rc);
    if (error == SSL_ERROR_WANT_READ) {
      if (!waitFor(POLLIN, until)) return false;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      if (!waitFor(POLLOUT, until)) return false;
    } else {
      failed_ = true;
      return false;
    }
  }
}

ConnectionStream* ConnectionStream::current() {
  return tCurrent;
}

void ConnectionStream::setCurrent(ConnectionStream* stream) {
  tCurrent = stream;
}

// Leaves begin_ and end_ alone, because the buffer may already hold the start of the next request,
// sent right behind the last one.
void ConnectionStream::beginRequest() {
  fileFd_ = -1;
  deadline_ = Clock::now() + std::chrono::milliseconds(budget_.requestTimeoutMs);
  inHead_ = true;
  headBytes_ = 0;
  lineLength_ = 0;
  bodyBytes_ = 0;
}

bool ConnectionStream::waitForRequest(int timeoutMs,
                                      const std::function<bool(int idleMs)>& giveUp) {
  // Bytes already in the buffer, or decrypted inside the TLS library, no longer show up in a poll
  // of the socket; without this test the wait could sit out its full time with a request at hand.
  if (begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
  if (peerClosed_ || failed_) return false;
  if (!pending_.empty() && !flush()) return false;
  auto start = Clock::now();
  while (true) {
    if (abort_.load(std::memory_order_relaxed)) return false;
    int idle = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    // This test also keeps the poll time below at 1 ms or more. With a limit of 50 ms and 45 ms
    // idle, the next poll lasts 5 ms; a negative time would make poll() wait forever.
    if (idle >= timeoutMs || (giveUp && giveUp(idle))) return false;
    pollfd p{fd_, POLLIN, 0};
    int rc = ::poll(&p, 1, std::min(kSliceMs, timeoutMs - idle));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

ssize_t ConnectionStream::fill() {
  // A reply (or an interim "100 Continue") must be out before waiting for the client.
  if (!pending_.empty() && !flush()) return -1;
  // The nearer limit wins: with a read time-out of 5000 ms and 2000 ms left for the request, the
  // wait ends after 2000 ms. Resetting the buffer below is allowed because read() calls this only
  // when everything in it was handed out.
  auto until = std::min(deadline_, Clock::now() + std::chrono::milliseconds(budget_.readTimeoutMs));
  begin_ = end_ = 0;
  while (true) {
    if (abort_.load(std::memory_order_relaxed)) return -1;
    if (ssl_) {
      ERR_clear_error();
      int n = SSL_read(ssl_, buffer_, sizeof buffer_);
      if (n > 0) {
        end_ = static_cast<std::size_t>(n);
        return n;
      }
      int error = SSL_get_error(ssl_, n);
      if (error == SSL_ERROR_WANT_READ) {
        if (!waitFor(POLLIN, until)) return -1;
      } else if (error == SSL_ERROR_WANT_WRITE) {
        if (!waitFor(POLLOUT, until)) return -1;
      } else if (error == SSL_ERROR_ZERO_RETURN) {
        peerClosed_ = true;
        return 0;
      } else {
        // A client that drops the connection without close_notify ends the stream too.
        peerClosed_ = true;
        failed_ = true;
        return error == SSL_ERROR_SYSCALL ? 0 : -1;
      }
    } else {
      ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      if (n > 0) {
        end_ = static_cast<std::size_t>(n);
        return n;
      }
      if (n == 0) {
        peerClosed_ = true;
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        failed_ = true;
        return -1;
      }
      if (!waitFor(POLLIN, until)) return -1;
    }
  }
}

// Runs over bytes as they are handed out, so its state has to carry across calls that split a line
// anywhere. For "GET / HTTP/1.1" the line and its ending make 16 bytes, the empty line ends the
// head at 18, and whatever follows counts as body.
void ConnectionStream::account(const char* data, std::size_t n) {
  std::size_t i = 0;
  while (inHead_ && i < n) {
    char c = data[i++];
    ++headBytes_;
    if (c == '\n') {
      // An empty line ends the head (blank lines before the request line count as empty too,
      // which only makes the head end earlier and the budget stricter).
      if (lineLength_ == 0 && headBytes_ > 2) inHead_ = false;
      lineLength_ = 0;
    } else if (c != '\r') {
      ++lineLength_;
    }
  }
  bodyBytes_ += n - i;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (size == 0) return 0;
  if (begin_ == end_) {
    // The deadline is tested only when new bytes are needed; what is already buffered is still
    // handed out after it.
    if (Clock::now() >= deadline_) return -1;
    ssize_t n = fill();
    if (n <= 0) return n;
  }
  std::size_t n = std::min(size, end_ - begin_);
  std::memcpy(ptr, buffer_ + begin_, n);
  begin_ += n;
  account(ptr, n);
  if (inHead_ && headBytes_ > budget_.headerBytes) return -1;
  // The library itself refuses bodies above the limit; this only stops a client that would
  // keep sending far beyond it.
  if (bodyBytes_ > budget_.bodyBytes + 64 * 1024) return -1;
  return static_cast<ssize_t>(n);
}

// With 300 bytes pending, a piece of 16200 would make 16500, above the limit of 16384, so the 300
// go out first and the piece is gathered in their place. A piece of 20000 fits in no case and goes
// straight out, perhaps only in part, so callers must look at the returned count.
ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (size == 0) return 0;
  if (fileFd_ >= 0) {
    // What is pending (the reply head) goes first, held back to leave with the file's bytes.
    if (!flush(true)) return -1;
    return writeSome(ptr, size, false, true);
  }
  if (pending_.size() + size > kPendingLimit && !flush()) return -1;
  if (pending_.size() + size <= kPendingLimit) {
    pending_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  return writeSome(ptr, size, false, false);
}

bool ConnectionStream::flush(bool more) {
  std::size_t done = 0;
  while (done < pending_.size()) {
    ssize_t n = writeSome(pending_.data() + done, pending_.size() - done, more, false);
    if (n < 0) {
      // Part of the data may already be out, so the rest is dropped; sending it again later would
      // repeat or garble the reply.
      pending_.clear();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
  return true;
}

ssize_t ConnectionStream::writeSome(const char* ptr, size_t size, bool more, bool fromFile) {
  // The time-out covers one call, which returns at the first progress. A slow client that keeps
  // taking bytes therefore gets a new time-out for each piece.
  auto until = Clock::now() + std::chrono::milliseconds(budget_.writeTimeoutMs);
  while (true) {
    if (abort_.load(std::memory_order_relaxed) || failed_) return -1;
    if (ssl_) {
      ERR_clear_error();
      // SSL_write() takes its length as an int, hence the cap; the caller sends the rest with
      // another call.
      int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
      if (n > 0) return n;
      int error = SSL_get_error(ssl_, n);
      if (error == SSL_ERROR_WANT_WRITE) {
        if (!waitFor(POLLOUT, until)) return -1;
      } else if (error == SSL_ERROR_WANT_READ) {
        if (!waitFor(POLLIN, until)) return -1;
      } else {
        failed_ = true;
        return -1;
      }
    } else {
      ssize_t n;
      if (fromFile) {
        // sendfile() advances fileOffset_ itself, so the next call carries on where this one
        // stopped, and the file descriptor's own position is not moved.
        n = ::sendfile(fd_, fileFd_, &fileOffset_, size);
        if (n == 0) {  // the file is shorter than the reply says: the reply cannot be completed
          failed_ = true;
          return -1;
        }
      } else {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE,
        // which by default ends the whole process.
        n = ::send(fd_, ptr, size, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
      }
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        failed_ = true;
        return -1;
      }
      if (!waitFor(POLLOUT, until)) return -1;
    }
  }
}

bool ConnectionStream::is_readable() const {
  if (begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
  auto until = std::min(deadline_, Clock::now() + std::chrono::milliseconds(budget_.readTimeoutMs));
  return waitFor(POLLIN, until);
}

// The view points into buffer_ and holds until the next fill. An incomplete head, or one above the
// header budget, gives an empty view and stays in the buffer, so read() still delivers and counts
// it.
std::string_view ConnectionStream::bufferedHead() {
  if (ssl_ || failed_) return {};
  if (begin_ == end_) {
    ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, MSG_DONTWAIT);
    begin_ = end_ = 0;
    // An error is not recorded here; mostly it just means that nothing has arrived yet, and a real
    // one comes back at the next ordinary read.
    if (n <= 0) {
      if (n == 0) peerClosed_ = true;
      return {};
    }
    end_ = static_cast<std::size_t>(n);
  }
  std::string_view data(buffer_ + begin_, end_ - begin_);
  std::size_t end = data.find("\r\n\r\n");
  if (end == std::string_view::npos || end + 4 > budget_.headerBytes) return {};
  return data.substr(0, end + 4);
}

bool ConnectionStream::writeAll(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(data.data(), data.size());
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ConnectionStream::sendFile(int fd, off_t offset, std::uint64_t length) {
  if (ssl_ || !flush(true)) return false;  // the head waits in the kernel for the first bytes
  sendFromFile(fd, offset);
  static const char unused = 0;  // writeSome() takes the bytes from the file
  while (length > 0) {
    ssize_t n = writeSome(
        &unused, static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 30)), false, true);
    if (n < 0) break;
    length -= static_cast<std::uint64_t>(n);
  }
  // Back to normal writing, on failure as well; otherwise the next write() would send file bytes
  // in place of its own.
  sendFromFile(-1, 0);
  return length == 0;
}

// The library asks before every piece it writes; write() itself waits for room (bounded by the
// write time-out), so a poll here would only cost a system call per piece.
bool ConnectionStream::is_writable() const {
  return !failed_ && !abort_.load(std::memory_order_relaxed);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  if (!haveRemote_) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // A failed look-up leaves the caller's values untouched and is not remembered, so a later call
    // tries again.
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    addressOf(addr, remoteIp_, remotePort_);
    haveRemote_ = true;
  }
  ip = remoteIp_;
  port = remotePort_;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  if (!haveLocal_) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    addressOf(addr, localIp_, localPort_);
    haveLocal_ = true;
  }
  ip = localIp_;
  port = localPort_;
}

void ConnectionStream::close() {
  if (fd_ < 0) return;
  // The order matters: the reply goes out first, then the TLS close, then the end of the write
  // side. The flush can itself set failed_, and SSL_shutdown() must not be called after a fatal
  // TLS error.
  if (!failed_ && !abort_.load()) flush();
  if (ssl_ && !failed_) {
    ERR_clear_error();
    SSL_shutdown(ssl_);  // one close_notify, no waiting for the peer's
  }
  // Closing with unread bytes would reset the connection and could destroy the reply still on
  // its way, so a client that is still sending gets a moment to finish. An idle one does not.
  pollfd p{fd_, POLLIN, 0};
  bool unread = begin_ < end_ || ::poll(&p, 1, 0) > 0;
  if (unread && !peerClosed_ && !failed_ && !abort_.load()) {
    ::shutdown(fd_, SHUT_WR);
    auto until = Clock::now() + std::chrono::milliseconds(200);
    char sink[4096];
    std::size_t drained = 0;
    // Draining stops after 200 ms or about 256 KiB, whichever comes first, so a client that never
    // stops sending cannot hold the thread. The bytes are thrown away, so for TLS they are read
    // raw.
    while (drained < 256 * 1024 && waitFor(POLLIN, until)) {
      ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
      if (n <= 0) break;
      drained += static_cast<std::size_t>(n);
    }
  }
  if (ssl_) {
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  ::close(fd_);
  fd_ = -1;
}

}  // namespace fairserver
