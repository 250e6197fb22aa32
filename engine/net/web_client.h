#pragma once
// The app's web stack: one per app. Requests run on libcurl's multi interface, which poll()
// advances without waiting, so the frame loop calls it once per frame on the main thread. No
// threads, no locks.
//
// - Only http and https, also for redirects (followed, at most 10).
// - TLS peer and host name are always verified against the system's CAs, plus the one extra CA
//   given to setCaFile().
// - Cookies are kept for the life of the client and shared by all its requests, as a phone's web
//   stack does, so a server can tie a read to the same client's earlier post. Two clients share
//   nothing.
// - Connection attempts give up after the connect timeout (15 s). A transfer that moves less than
//   1 byte/s for the stall timeout (60 s; waiting for the reply counts) fails with "Timeout was
//   reached". There is no total time limit, so large downloads on slow links complete.
// - Reply bodies are held in memory up to the reply limit (512 MiB); a larger reply fails with
//   "reply too large".
// - Releasing the last reference to a running request cancels it. Destroying the client ends every
//   request still running with the error "Request aborted".
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/net/web_request.h"

namespace engine {

// Form fields in the order they are sent.
using FormFields = std::vector<std::pair<std::string, std::string>>;

class WebClient {
 public:
  static constexpr std::size_t kDefaultMaxReplyBytes = std::size_t{512} << 20;
  // Finished connections kept open for reuse (the oldest beyond this are closed).
  static constexpr std::size_t kMaxIdleConnections = 128;
  // Easy handles of finished requests kept for the next ones (the others are freed). A kept handle
  // is reset to libcurl's defaults when its request ends, so nothing of one request reaches the
  // next; it saves the next request the handle's set-up and its buffers.
  static constexpr std::size_t kMaxIdleHandles = 8;

  WebClient();
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Trust the CA certificate(s) in this PEM file in addition to the system's; "" trusts only the
  // system's. Applies to requests started afterwards.
  void setCaFile(std::string path);
  const std::string& caFile() const { return caFile_; }

  // Applies to requests started afterwards.
  void setTimeouts(std::chrono::milliseconds connect, std::chrono::seconds stall);
  void setMaxReplyBytes(std::size_t bytes) { maxReplyBytes_ = bytes; }
  // The User-Agent header of requests started afterwards.
  void setUserAgent(std::string userAgent) { userAgent_ = std::move(userAgent); }
  const std::string& userAgent() const { return userAgent_; }

  // A plain GET (no body). Starts at once.
  std::shared_ptr<WebRequest> get(const std::string& url, ErrorForm form);
  // A POST of `fields` as application/x-www-form-urlencoded (UTF-8, in the given order). Starts
  // at once.
  std::shared_ptr<WebRequest> postForm(const std::string& url, const FormFields& fields,
                                       ErrorForm form);

  // Advances every running transfer as far as it can without waiting and marks finished ones
  // done. Never blocks.
  void poll();
  // Requests started and not yet done.
  std::size_t inFlight() const { return running_.size(); }

  // For the time between two frames: waits at most `limit` for a running transfer's socket to be
  // ready (or just sleeps when none runs), then moves transfers along as far as they go without
  // waiting. Requests are still marked done by poll() only, in the frame's poll phase. May return
  // before `limit`; never spins. Returns true when a transfer has finished and waits for that
  // poll.
  bool waitForActivity(std::chrono::steady_clock::duration limit);

  // The application/x-www-form-urlencoded body for `fields`: names and values as UTF-8 bytes,
  // RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) kept, a space as "+", every other byte
  // as %XX (upper-case hex), pairs joined with "&".
  static std::string encodeForm(const FormFields& fields);

 private:
  friend class WebRequest;
  std::shared_ptr<WebRequest> start(std::string method, const std::string& url, ErrorForm form,
                                    const std::string* postBody);
  // A running request is going away (its last reference was released).
  void forget(WebRequest* request);
  // An easy handle for a new request: a kept one when there is one, else a new one; null when
  // libcurl has no memory.
  void* takeHandle();
  // A request is done with `easy` (not in the transfer loop any more): reset and kept, or freed.
  void recycleHandle(void* easy);

  void* multi_ = nullptr;  // CURLM*
  void* share_ = nullptr;  // CURLSH*
  std::string caFile_;
  std::chrono::milliseconds connectTimeout_{15000};
  std::chrono::seconds stallTimeout_{60};
  std::size_t maxReplyBytes_ = kDefaultMaxReplyBytes;
  std::string userAgent_;
  // Running requests by their curl easy handle. Raw pointers: a request removes itself here when
  // it is destroyed, and the client detaches every request here when it is destroyed.
  std::unordered_map<void*, WebRequest*> running_;
  std::vector<void*> idleHandles_;  // CURL*, reset, newest last
};

}  // namespace engine
