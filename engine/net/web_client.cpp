#include "engine/net/web_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace engine {

namespace {

void initCurlOnce() {
  // curl_global_init is not safe to race; a function-local static runs it once.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK)
    throw std::runtime_error(std::string("libcurl failed to start: ") + curl_easy_strerror(rc));
}

CURLM* multiOf(void* p) {
  return static_cast<CURLM*>(p);
}

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendEncoded(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

}  // namespace

WebClient::WebClient() : userAgent_(std::string("engine-web/1 libcurl/") + LIBCURL_VERSION) {
  initCurlOnce();
  multi_ = curl_multi_init();
  share_ = curl_share_init();
  if (!multi_ || !share_) {
    if (multi_) curl_multi_cleanup(multiOf(multi_));
    if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
    throw std::runtime_error("libcurl could not make a transfer loop");
  }
  // By default the connection cache shrinks with the number of transfers in the loop, so as
  // requests finish and leave it, connections that could be reused are closed. Keep a fixed pool.
  curl_multi_setopt(multiOf(multi_), CURLMOPT_MAXCONNECTS, static_cast<long>(kMaxIdleConnections));
  auto* share = static_cast<CURLSH*>(share_);
  // One thread uses the share, so it needs no lock callbacks. TLS sessions are shared too, so a
  // new connection to a server already seen resumes its session.
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

WebClient::~WebClient() {
  // Detach every request still running; a request outliving the client then reports it was
  // aborted, and its easy handle is gone before the share and the multi are.
  auto running = std::move(running_);
  running_.clear();
  for (auto& [easy, request] : running) {
    curl_multi_remove_handle(multiOf(multi_), static_cast<CURL*>(easy));
    request->abandon("Request aborted");
  }
  // Kept handles still point at the share: they go first.
  for (void* easy : idleHandles_) curl_easy_cleanup(static_cast<CURL*>(easy));
  idleHandles_.clear();
  curl_multi_cleanup(multiOf(multi_));
  curl_share_cleanup(static_cast<CURLSH*>(share_));
}

void WebClient::setCaFile(std::string path) {
  caFile_ = std::move(path);
}

void WebClient::setTimeouts(std::chrono::milliseconds connect, std::chrono::seconds stall) {
  connectTimeout_ = connect;
  stallTimeout_ = stall;
}

std::shared_ptr<WebRequest> WebClient::get(const std::string& url, ErrorForm form) {
  return start("GET", url, form, nullptr);
}

std::shared_ptr<WebRequest> WebClient::postForm(const std::string& url, const FormFields& fields,
                                                ErrorForm form) {
  const std::string body = encodeForm(fields);
  return start("POST", url, form, &body);
}

std::shared_ptr<WebRequest> WebClient::start(std::string method, const std::string& url,
                                             ErrorForm form, const std::string* postBody) {
  auto request = std::make_shared<WebRequest>(WebRequest::Key{}, std::move(method), url, form);
  void* easy = request->open(*this, postBody);
  if (!easy) return request;
  if (CURLMcode rc = curl_multi_add_handle(multiOf(multi_), static_cast<CURL*>(easy));
      rc != CURLM_OK) {
    request->failAtStart(curl_multi_strerror(rc));
    return request;
  }
  running_.emplace(easy, request.get());
  request->client_ = this;
  return request;
}

void WebClient::forget(WebRequest* request) {
  void* easy = request->easyHandle();
  auto it = running_.find(easy);
  if (it == running_.end() || it->second != request) return;
  curl_multi_remove_handle(multiOf(multi_), static_cast<CURL*>(easy));
  running_.erase(it);
}

void* WebClient::takeHandle() {
  if (idleHandles_.empty()) return curl_easy_init();
  void* easy = idleHandles_.back();
  idleHandles_.pop_back();
  return easy;
}

void WebClient::recycleHandle(void* easy) {
  auto* handle = static_cast<CURL*>(easy);
  if (idleHandles_.size() >= kMaxIdleHandles) {
    curl_easy_cleanup(handle);
    return;
  }
  // Back to libcurl's defaults at once, so no option keeps pointing into the finished request
  // (its buffers, its callbacks' data). Connections stay in the loop's cache, cookies and TLS
  // sessions in the share. The reset keeps the list of cookie files a request gave (here the one
  // "" that turns the cookie engine on) out of reach, and libcurl would not free it: it is cleared
  // first. On a handle that uses the share this leaves the shared cookies as they are.
  curl_easy_setopt(handle, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
  curl_easy_reset(handle);
  idleHandles_.push_back(easy);
}

void WebClient::poll() {
  if (running_.empty()) return;
  int stillRunning = 0;
  curl_multi_perform(multiOf(multi_), &stillRunning);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multiOf(multi_), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    // The message does not survive removing its handle: copy what is needed first.
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    auto it = running_.find(easy);
    if (it == running_.end()) continue;
    WebRequest* request = it->second;
    running_.erase(it);
    curl_multi_remove_handle(multiOf(multi_), easy);
    request->finish(result);
  }
}

bool WebClient::waitForActivity(std::chrono::steady_clock::duration limit) {
  using std::chrono::milliseconds;
  // What can go now goes now (a request started in the frame is sent), so the wait is for the
  // other side.
  int stillRunning = 0;
  if (!running_.empty()) curl_multi_perform(multiOf(multi_), &stillRunning);
  const auto finished = [&] { return static_cast<std::size_t>(stillRunning) < running_.size(); };
  if (finished()) return true;
  const auto whole = std::chrono::duration_cast<milliseconds>(limit);
  // Nothing to wait for until the next poll, or less than curl's millisecond: sleep instead.
  if (stillRunning == 0 || whole < milliseconds(1)) {
    std::this_thread::sleep_for(limit);
    return false;
  }
  const auto wait = std::min(whole, milliseconds(60 * 1000));
  curl_multi_poll(multiOf(multi_), nullptr, 0, static_cast<int>(wait.count()), nullptr);
  curl_multi_perform(multiOf(multi_), &stillRunning);
  return finished();
}

std::string WebClient::encodeForm(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    appendEncoded(out, name);
    out += '=';
    appendEncoded(out, value);
  }
  return out;
}

}  // namespace engine
