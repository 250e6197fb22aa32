#pragma once
// One client connection as the HTTP library reads and writes it, plain or TLS, on a
// non-blocking socket. It enforces what the library does not: a byte budget for the request
// line and headers, a budget for the body, a deadline for each whole request (slow clients), and
// per-wait read and write time-outs. On plain connections a reply body can go straight from a
// file to the socket (sendfile), and a reply head can be held back to leave with its body.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;

namespace fairserver {

class ConnectionStream : public httplib::Stream {
 public:
  struct Budget {
    std::size_t headerBytes;
    std::size_t bodyBytes;
    int readTimeoutMs;
    int writeTimeoutMs;
    int requestTimeoutMs;
  };

  // Takes ownership of `fd` and of `ssl` (may be null for plain HTTP). `abort` makes every
  // wait end at once (forced shutdown).
  ConnectionStream(int fd, SSL* ssl, const Budget& budget, const std::atomic<bool>& abort);
  ~ConnectionStream() override;
  ConnectionStream(const ConnectionStream&) = delete;
  ConnectionStream& operator=(const ConnectionStream&) = delete;

  // The TLS handshake, within the read time-out. True for plain connections.
  bool handshake();

  // Waits until bytes of a next request are there, at most `timeoutMs`; `giveUp(idleMs)` is
  // asked every few milliseconds and ends the wait when it returns true.
  bool waitForRequest(int timeoutMs, const std::function<bool(int idleMs)>& giveUp);

  // Starts the budgets and the deadline of a new request.
  void beginRequest();

  // The connection this thread is serving a request of, or null (set by the listener).
  static ConnectionStream* current();
  static void setCurrent(ConnectionStream* stream);

  // The head of the next request (request line to the empty line, inclusive) when all of it is
  // already here on a plain connection, taking what the socket holds without waiting; empty
  // otherwise. Nothing is consumed: consume() drops the head once it is answered.
  std::string_view bufferedHead();
  void consume(std::size_t n) { begin_ += std::min(n, end_ - begin_); }

  // Writes all of `data`, or sends `length` bytes of file `fd` from `offset` (plain only); each
  // wait for room is bounded by the write time-out. False when the connection failed.
  bool writeAll(std::string_view data);
  bool sendFile(int fd, off_t offset, std::uint64_t length);

  // True when file bytes can be handed to the socket by the kernel (plain HTTP, not TLS).
  bool canSendFile() const { return ssl_ == nullptr; }
  // Writes are gathered (up to 16 KiB) so that a reply head and its body leave together; they
  // go out when the buffer fills, before any wait for the client, before file bytes (the head
  // then waits in the kernel to leave with them), and at flush(). The listener flushes after
  // every reply. False when the connection failed.
  bool flush(bool more = false);
  // While `fd` >= 0, write(ptr, n) sends n bytes of that file from `offset` on (advancing it)
  // instead of the bytes at ptr, which are not read. A file that ends early fails the write.
  void sendFromFile(int fd, off_t offset) {
    fileFd_ = fd;
    fileOffset_ = offset;
  }

  // Sends what is left, then closes; lingers briefly so an unread request body does not turn
  // the close into a reset that would destroy the reply on the way.
  void close();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  using Clock = std::chrono::steady_clock;
  // Reads more bytes into the buffer: > 0 bytes, 0 end of stream, -1 error or time-out.
  ssize_t fill();
  // Waits for `events` until `until`; false on time-out, error or abort.
  bool waitFor(short events, Clock::time_point until) const;
  void account(const char* data, std::size_t n);
  // One attempt to write, waiting for room as needed: `size` bytes from `ptr`, or with
  // `fromFile` from the file given to sendFromFile() (plain only; `ptr` is then not read).
  // `more` says further bytes follow at once.
  ssize_t writeSome(const char* ptr, size_t size, bool more, bool fromFile);

  int fd_;
  SSL* ssl_;
  Budget budget_;
  const std::atomic<bool>& abort_;
  char buffer_[16 * 1024];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  Clock::time_point deadline_;
  bool inHead_ = true;
  std::size_t headBytes_ = 0;
  std::size_t lineLength_ = 0;
  std::size_t bodyBytes_ = 0;
  bool peerClosed_ = false;
  bool failed_ = false;
  static constexpr std::size_t kPendingLimit = 16 * 1024;
  std::string pending_;
  int fileFd_ = -1;
  off_t fileOffset_ = 0;
  // Both ends of a connection stay the same; looked up once, on first use.
  mutable bool haveRemote_ = false;
  mutable std::string remoteIp_;
  mutable int remotePort_ = 0;
  mutable bool haveLocal_ = false;
  mutable std::string localIp_;
  mutable int localPort_ = 0;
};

}  // namespace fairserver
