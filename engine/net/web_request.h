#pragma once
// One HTTP(S) request made by a WebClient. It runs inside the client's transfer loop, which the
// frame loop drives with WebClient::poll(); this object only reports where the request stands.
// Everything here is read on the main thread; nothing blocks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/pending.h"

namespace engine {

class WebClient;

// How an HTTP error status (400 or more) is written into WebRequest::error().
enum class ErrorForm {
  // File downloads (pictures, bundles, videos): "404 Not Found".
  FileFetch,
  // Exchanges with the fair server (form posts and record reads): "HTTP/1.1 500 Internal Server
  // Error".
  Exchange,
};

class WebRequest : public Pending {
 public:
  // Releasing the last reference to a request that is still running cancels its transfer.
  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // True once the transfer has ended: reply complete, transport failure, or the client closed.
  bool isDone() const override;

  // Download progress, 0 … 1: bytes of the reply body received / its Content-Length. It is 0 while
  // the length is unknown (before the headers, or a reply without Content-Length, e.g. chunked),
  // and 1 once a reply has been received completely (whatever its status). A transport failure
  // leaves the fraction reached so far.
  double progress() const;

  // HTTP status of the final reply (after redirects); 0 while running and when no reply came.
  int responseCode() const;

  // Raw reply body, also for error statuses. Grows while the reply arrives (a span taken while
  // running is valid until the next WebClient::poll()); complete and stable once done.
  std::span<const std::uint8_t> bytes() const;
  // The reply body as text (the bytes unchanged, normally UTF-8).
  const std::string& text() const;

  // "" while running and after success. A transport failure gives the transport's description
  // (e.g. "Couldn't connect to server", "SSL peer certificate or SSH remote key was not OK",
  // "reply too large"). A reply with status 400 or more gives the status in this request's
  // ErrorForm, e.g. "404 Not Found" or "HTTP/1.1 404 Not Found".
  const std::string& error() const;
  // A longer description of a transport failure, for logs (e.g. "Failed to connect to 127.0.0.1
  // port 1 after 0 ms: Couldn't connect to server"); "" when error() is "" or an HTTP status.
  const std::string& errorDetail() const;

  // The transport failed (no complete reply). Distinct from an HTTP error status.
  bool isNetworkError() const;
  // A complete reply came with status 400 or more.
  bool isHttpError() const;

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  ErrorForm errorForm() const { return form_; }

  // Standard reason phrase of an HTTP status (RFC 9110 and common extensions), or "" when the
  // status has none known here.
  static std::string_view standardReasonPhrase(int status);
  // The error() text for a status of 400 or more. `serverPhrase` is used when the status has no
  // standard phrase; when that is empty too, the text is the bare code (e.g. "599").
  static std::string httpErrorText(int status, ErrorForm form, std::string_view serverPhrase);

 private:
  friend class WebClient;
  struct Transfer;
  struct Key {};

 public:
  // Made only by WebClient (the key type is private).
  WebRequest(Key, std::string method, std::string url, ErrorForm form);

 private:
  // Called by the client when the transfer ends or when the client closes.
  void finish(int curlCode);
  void abandon(const std::string& reason);
  void failAtStart(const std::string& reason);
  // Sets up a curl easy handle (one of the client's kept ones, or a new one) for this request with
  // the client's settings; null (and the request done with an error) when that fails.
  void* open(WebClient& client, const std::string* postBody);
  void* easyHandle() const;

  std::string method_;
  std::string url_;
  ErrorForm form_;
  bool done_ = false;
  bool networkError_ = false;
  bool tooLarge_ = false;
  int status_ = 0;
  std::string body_;
  std::string error_;
  std::string errorDetail_;
  std::string serverStatusLine_;
  std::size_t maxBytes_ = 0;
  double finalProgress_ = 0.0;
  WebClient* client_ = nullptr;         // null once finished or when the client is gone
  std::unique_ptr<Transfer> transfer_;  // curl handle and buffers; null when not running
};

}  // namespace engine
