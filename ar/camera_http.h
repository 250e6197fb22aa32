#pragma once
// The camera backends' HTTP exchanges, run on their worker threads (never on the main thread):
// one blocking request with libcurl's easy interface, a time limit and a cap on the reply's size.
// Only http and https; certificates are verified (the system's CAs and one extra CA file).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace ar {

struct HttpCall {
  std::string url;
  std::string caFile{};       // an extra CA to trust ("" for the system's only)
  std::string body{};         // posted when `post` is set
  std::string contentType{};  // of the posted body
  bool post = false;
  std::chrono::milliseconds timeout{2000};
  std::size_t maxReplyBytes = 64 * 1024;  // a longer reply is a failure
  // When set, the exchange gives up soon after it turns true ("cancelled").
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResult {
  long status = 0;      // the HTTP status when the server answered
  std::string body;     // the reply's bytes
  std::string failure;  // "" when the server answered; else why not (transport, limits)
};

// Safe to call from several threads at a time. Call initialiseHttp() once on the main thread
// before any worker calls it (libcurl's global set-up is not thread-safe).
HttpResult httpExchange(const HttpCall& call);
void initialiseHttp();

// `address` as given by a server that was reached at `base`: an http(s) address is kept, an
// absolute path ("/files/x.png") gets the scheme and host of `base`; anything else gives "".
std::string resolveAddress(const std::string& base, const std::string& address);

}  // namespace ar
