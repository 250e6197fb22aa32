#pragma once
// A real HTTP client for the tests (libcurl), one per simulated phone: it keeps its own cookies
// like the app's web stack does, and reports status, status line, headers and body.
#include <curl/curl.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace servertest {

struct HttpReply {
  CURLcode code = CURLE_OK;
  std::string error;
  long status = 0;
  std::string statusLine;                           // e.g. "HTTP/1.1 404 Not Found"
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The first value of a header, "" when absent.
  std::string header(const std::string& lowerName) const;
  std::size_t headerCount(const std::string& lowerName) const;
};

class HttpClient {
 public:
  // `caFile`: a certificate to trust for https:// (the server's demo certificate).
  explicit HttpClient(std::string caFile = "");
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpReply get(const std::string& url, const std::vector<std::string>& headers = {});
  HttpReply head(const std::string& url, const std::vector<std::string>& headers = {});
  HttpReply post(const std::string& url, const std::string& body,
                 const std::string& contentType = "application/x-www-form-urlencoded",
                 const std::vector<std::string>& headers = {});
  // Fields form-url-encoded in the given order, as the app posts them.
  HttpReply postForm(const std::string& url,
                     const std::vector<std::pair<std::string, std::string>>& fields);

  // Sends the path exactly as given (no dot-segment squashing).
  void setPathAsIs(bool on) { pathAsIs_ = on; }
  // Drops the connection (as a closed app would); cookies stay.
  void disconnect();
  // Cookie lines in Netscape format (CURLINFO_COOKIELIST).
  std::vector<std::string> cookies() const;
  // Replaces every cookie of this client with a raw "name=value" for 127.0.0.1.
  void setCookie(const std::string& name, const std::string& value);

  static std::string encode(const std::string& text);

 private:
  HttpReply perform(const std::string& method, const std::string& url, const std::string* body,
                    const std::vector<std::string>& headers);

  CURL* curl_;
  std::string caFile_;
  bool pathAsIs_ = false;
};

// Speaks raw bytes to 127.0.0.1:`port` (for requests a real client will not send) and returns
// everything the server sends until it closes or `timeoutMs` pass.
// A TCP connection to 127.0.0.1:port (with a smaller receive buffer when `receiveBuffer` > 0,
// set before connecting); the socket, or -1 when it cannot connect.
int connectToLoopback(int port, int receiveBuffer = 0);
std::string rawExchange(int port, const std::string& bytes, int timeoutMs = 3000);
// The same over TLS (the certificate is not checked: these tests are about the bytes inside).
std::string rawTlsExchange(int port, const std::string& bytes, int timeoutMs = 3000);

}  // namespace servertest
