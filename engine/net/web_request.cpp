#include "engine/net/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "engine/net/web_client.h"

namespace engine {

// The libcurl side of a running request: the easy handle and what it points into.
// A transfer never outlives its client: it ends when its request finishes or is released, and the
// client ends every running request before it goes, so its easy handle always goes back to the
// client's pool.
struct WebRequest::Transfer {
  Transfer(WebRequest& owner, WebClient& pool) : request(owner), client(pool) {
    errorBuffer[0] = '\0';
  }
  ~Transfer() {
    if (easy) client.recycleHandle(easy);
    if (headers) curl_slist_free_all(headers);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string& body = t.request.body_;
    const std::size_t n = size * count;
    if (n > t.request.maxBytes_ - std::min(body.size(), t.request.maxBytes_)) {
      t.request.tooLarge_ = true;
      return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    if (body.empty()) {
      // Reserve the announced size at once so a large download does not grow by doubling.
      curl_off_t length = -1;
      if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0 && static_cast<std::size_t>(length) <= t.request.maxBytes_)
        body.reserve(static_cast<std::size_t>(length));
    }
    body.append(data, n);
    return n;
  }

  // Keeps the last status line ("HTTP/1.1 418 I'm a teapot"); after redirects and interim replies
  // (100 Continue) the last one is the final reply's.
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
      t.request.serverStatusLine_.assign(line);
    }
    return n;
  }

  // Fraction of the body received, from the announced length; 0 while that is unknown.
  double fraction() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length <= 0)
      return 0.0;
    return std::min(1.0, static_cast<double>(request.body_.size()) / static_cast<double>(length));
  }

  WebRequest& request;
  WebClient& client;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string postBody;
  char errorBuffer[CURL_ERROR_SIZE];
};

namespace {

// Reason phrase of the final reply's status line ("HTTP/1.1 599 Custom Thing" → "Custom Thing");
// HTTP/2 and later have none.
std::string_view phraseOfStatusLine(std::string_view line) {
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return {};
  const auto second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return {};
  return line.substr(second + 1);
}

}  // namespace

WebRequest::WebRequest(Key, std::string method, std::string url, ErrorForm form)
    : method_(std::move(method)), url_(std::move(url)), form_(form) {}

WebRequest::~WebRequest() {
  if (client_) client_->forget(this);
}

bool WebRequest::isDone() const {
  return done_;
}

double WebRequest::progress() const {
  if (done_ || !transfer_) return finalProgress_;
  return transfer_->fraction();
}

int WebRequest::responseCode() const {
  return status_;
}

std::span<const std::uint8_t> WebRequest::bytes() const {
  return {reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()};
}

const std::string& WebRequest::text() const {
  return body_;
}
const std::string& WebRequest::error() const {
  return error_;
}
const std::string& WebRequest::errorDetail() const {
  return errorDetail_;
}
bool WebRequest::isNetworkError() const {
  return networkError_;
}
bool WebRequest::isHttpError() const {
  return done_ && !networkError_ && status_ >= 400;
}

void WebRequest::finish(int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  client_ = nullptr;
  long status = 0;
  if (transfer_) curl_easy_getinfo(transfer_->easy, CURLINFO_RESPONSE_CODE, &status);
  status_ = static_cast<int>(status);
  if (code == CURLE_OK) {
    finalProgress_ = 1.0;
    if (status_ >= 400)
      error_ = httpErrorText(status_, form_, phraseOfStatusLine(serverStatusLine_));
  } else {
    networkError_ = true;
    finalProgress_ = transfer_ ? transfer_->fraction() : 0.0;
    if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
      error_ = "reply too large";
      errorDetail_ = "reply too large (limit " + std::to_string(maxBytes_) + " bytes)";
    } else {
      error_ = curl_easy_strerror(code);
      errorDetail_ = transfer_ && transfer_->errorBuffer[0] ? transfer_->errorBuffer : error_;
    }
  }
  transfer_.reset();
  done_ = true;
}

void WebRequest::abandon(const std::string& reason) {
  client_ = nullptr;
  if (transfer_) finalProgress_ = transfer_->fraction();
  transfer_.reset();
  networkError_ = true;
  error_ = reason;
  errorDetail_ = reason;
  done_ = true;
}

void* WebRequest::easyHandle() const {
  return transfer_ ? transfer_->easy : nullptr;
}

void WebRequest::failAtStart(const std::string& reason) {
  abandon(reason);
}

void* WebRequest::open(WebClient& client, const std::string* postBody) {
  maxBytes_ = client.maxReplyBytes_;
  auto t = std::make_unique<Transfer>(*this, client);
  // A kept handle comes reset to libcurl's defaults: every option this request needs is set below.
  t->easy = static_cast<CURL*>(client.takeHandle());
  if (!t->easy) {
    failAtStart("Out of memory");
    return nullptr;
  }
  CURL* e = t->easy;
  // Options that cannot fail on a sound libcurl build are set unchecked; the address and the
  // protocol limits are checked, as they decide what the request may reach.
  if (CURLcode rc = curl_easy_setopt(e, CURLOPT_URL, url_.c_str()); rc != CURLE_OK) {
    failAtStart(curl_easy_strerror(rc));
    return nullptr;
  }
  if (curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
    failAtStart("Unsupported protocol");
    return nullptr;
  }
  curl_easy_setopt(e, CURLOPT_USERAGENT, client.userAgent_.c_str());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.connectTimeout_.count()));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(client.stallTimeout_.count()));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // CAINFO replaces the built-in bundle file; the system's hashed CA folder (CAPATH) stays, so
  // the extra CA is trusted in addition to the system's.
  if (!client.caFile_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, client.caFile_.c_str());
  curl_easy_setopt(e, CURLOPT_SHARE, static_cast<CURLSH*>(client.share_));
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes_));
  if (postBody) {
    t->postBody = *postBody;
    // No "Expect: 100-continue" round trip before larger bodies.
    for (const char* header : {"Content-Type: application/x-www-form-urlencoded", "Expect:"}) {
      curl_slist* longer = curl_slist_append(t->headers, header);
      if (!longer) {
        failAtStart("Out of memory");
        return nullptr;
      }
      t->headers = longer;
    }
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postBody.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->postBody.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  transfer_ = std::move(t);
  return e;
}

std::string_view WebRequest::standardReasonPhrase(int status) {
  static constexpr std::array<std::pair<int, std::string_view>, 62> kPhrases{{
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Content"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  }};
  for (const auto& [code, phrase] : kPhrases)
    if (code == status) return phrase;
  return {};
}

std::string WebRequest::httpErrorText(int status, ErrorForm form, std::string_view serverPhrase) {
  std::string text = form == ErrorForm::Exchange ? "HTTP/1.1 " : "";
  text += std::to_string(status);
  std::string_view phrase = standardReasonPhrase(status);
  if (phrase.empty()) phrase = serverPhrase;
  if (!phrase.empty()) {
    text += ' ';
    text += phrase;
  }
  return text;
}

}  // namespace engine
