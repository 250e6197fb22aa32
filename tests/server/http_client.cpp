/*
 * Gives tests a cookie-keeping HTTP client over one reused libcurl handle, plus plain socket and
 * TLS exchanges for hand-written bytes. The get, head and post calls run through perform(), which
 * sets the handle's options anew and lets onBody and onHeader fill the HttpReply it returns.
 * Transport failures are reported in that reply's code and error instead of thrown. The raw
 * functions share connectToLoopback() and return a parenthesised text when they cannot connect.
 */
#include "tests/server/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace servertest {
namespace {

// libcurl delivers a body in pieces, so each call appends. Returning any count other than size * n
// would make libcurl abort the transfer.
size_t onBody(char* data, size_t size, size_t n, void* user) {
  static_cast<HttpReply*>(user)->body.append(data, size * n);
  return size * n;
}

// Receives one complete header line per call, with its line ending. "Set-Cookie: a=1\r\n" is
// stored as name "set-cookie" and value "a=1"; repeated names stay separate entries, which
// headerCount() relies on.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* reply = static_cast<HttpReply*>(user);
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A status line opens a new header block. An interim reply such as 100 Continue is followed by
  // another block, so clearing here leaves just the headers of the last one.
  if (line.rfind("HTTP/", 0) == 0) {
    reply->statusLine = line;
    reply->headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    std::string value = line.substr(colon + 1);
    // For a value of nothing but blanks the search gives npos, and erase(0, npos) empties the
    // string.
    value.erase(0, value.find_first_not_of(" \t"));
    reply->headers.emplace(name, value);
  }
  return size * n;
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

// The lookup is case-sensitive and onHeader stores lower-case names, so asking for "Set-Cookie"
// finds nothing.
std::string HttpReply::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::size_t HttpReply::headerCount(const std::string& lowerName) const {
  return headers.count(lowerName);
}

HttpClient::HttpClient(std::string caFile) : caFile_(std::move(caFile)) {
  // A function-local static is initialised once, even with clients built on several threads, and
  // is cleaned up at program exit.
  static CurlGlobal global;
  curl_ = curl_easy_init();
  if (!curl_) throw std::runtime_error("curl_easy_init failed");
}

HttpClient::~HttpClient() {
  curl_easy_cleanup(curl_);
}

// Form encoding byte by byte: '/' is 0x2F, so its halves 2 and 15 give "%2F", and a two-byte UTF-8
// letter becomes two escapes. The unsigned type keeps bytes above 127 from becoming negative
// indexes into hex.
std::string HttpClient::encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The handle keeps its options between calls, so whatever may vary is set every time. `body` must
// be non-null for POST. Redirects are not followed: a 3xx comes back as the reply itself.
HttpReply HttpClient::perform(const std::string& method, const std::string& url,
                              const std::string* body, const std::vector<std::string>& headers) {
  HttpReply reply;
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");  // in-memory cookies of this client
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which matters when clients run on several
  // threads.
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 20000L);
  curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, pathAsIs_ ? 1L : 0L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply);
  if (!caFile_.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile_.c_str());
  // Without this a HEAD would wait for a body that never comes. Setting it to 0 for the other
  // methods undoes an earlier HEAD on the same handle.
  curl_easy_setopt(curl_, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L);
  if (method == "POST") {
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the bytes, so `body` has to outlive
    // curl_easy_perform(). The explicit size lets the body contain NUL bytes.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else if (method == "GET") {
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  }
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
  reply.code = curl_easy_perform(curl_);
  reply.error = error;
  // Stays 0 when no response arrived, so a test can tell that from an HTTP error.
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
  // The list and the error buffer end with this call, so the handle must let go of both before
  // they disappear.
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(list);
  return reply;
}

HttpReply HttpClient::get(const std::string& url, const std::vector<std::string>& headers) {
  return perform("GET", url, nullptr, headers);
}

HttpReply HttpClient::head(const std::string& url, const std::vector<std::string>& headers) {
  return perform("HEAD", url, nullptr, headers);
}

HttpReply HttpClient::post(const std::string& url, const std::string& body,
                           const std::string& contentType,
                           const std::vector<std::string>& headers) {
  std::vector<std::string> all = headers;
  all.push_back("Content-Type: " + contentType);
  return perform("POST", url, &body, all);
}

// Fields {"id", "a b"} and {"name", "x"} become "id=a+b&name=x". The content type is the default
// declared for post().
HttpReply HttpClient::postForm(const std::string& url,
                               const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += encode(name) + "=" + encode(value);
  }
  return post(url, body);
}

void HttpClient::disconnect() {
  // A fresh handle with the same cookies: the old connection closes with the old handle.
  std::vector<std::string> lines = cookies();
  // The cookies had to be copied out first, since they are destroyed with the handle. Other
  // options need no restoring because perform() sets them again.
  curl_easy_cleanup(curl_);
  curl_ = curl_easy_init();
  curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
  for (const auto& line : lines) curl_easy_setopt(curl_, CURLOPT_COOKIELIST, line.c_str());
}

std::vector<std::string> HttpClient::cookies() const {
  std::vector<std::string> lines;
  curl_slist* list = nullptr;
  curl_easy_getinfo(curl_, CURLINFO_COOKIELIST, &list);
  for (curl_slist* p = list; p; p = p->next) lines.emplace_back(p->data);
  // libcurl allocates this list for the caller, who must free it; the strings were copied above.
  curl_slist_free_all(list);
  return lines;
}

void HttpClient::setCookie(const std::string& name, const std::string& value) {
  curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
  // "ALL" erases the cookies held so far, so the line added next is the only one left.
  curl_easy_setopt(curl_, CURLOPT_COOKIELIST, "ALL");
  // Tab-separated Netscape fields: domain, subdomain flag, path, secure flag, expiry, name, value.
  // Expiry 0 makes it a session cookie, and the value goes in unencoded.
  std::string line = "127.0.0.1\tFALSE\t/\tFALSE\t0\t" + name + "\t" + value;
  curl_easy_setopt(curl_, CURLOPT_COOKIELIST, line.c_str());
}

// The caller owns the returned socket and must close it.
int connectToLoopback(int port, int receiveBuffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Returns early when the server closes, so requests should ask for "Connection: close"; otherwise
// the call lasts the full timeout. Whatever arrived by then is returned.
std::string rawExchange(int port, const std::string& bytes, int timeoutMs) {
  const int fd = connectToLoopback(port);
  if (fd < 0) return "(connect failed)";
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would kill the test program. After such an error the reply is still read.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string out;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  while (true) {
    // The deadline covers the whole read: with 3000 ms allowed and 1200 used, poll() waits at most
    // 1800 more.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string rawTlsExchange(int port, const std::string& bytes, int timeoutMs) {
  const int fd = connectToLoopback(port);
  if (fd < 0) return "(connect failed)";
  // Bounds each blocking read, which the deadline checked between reads cannot interrupt. 3500 ms
  // splits into 3 s and 500000 µs.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  std::string out;
  if (SSL_connect(ssl) == 1) {
    SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  } else {
    out = "(handshake failed)";
  }
  // SSL_set_fd() leaves the descriptor with the caller, so freeing the SSL object does not close
  // it.
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
  return out;
}

}  // namespace servertest
