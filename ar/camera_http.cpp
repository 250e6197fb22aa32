/*
 * Runs one blocking libcurl request per call and turns its outcome into a status, a body or a
 * failure text. While the transfer runs, libcurl calls back into collect, which gathers the reply
 * up to its limit, and into progress, which watches the caller's cancel flag. Each exchange has
 * its own handle and reply buffer, so calls share only the global set-up, which has to come first.
 */
#include "ar/camera_http.h"

#include <curl/curl.h>

namespace ar {

namespace {

struct Reply {
  std::string body;
  std::size_t limit;
  bool tooLong = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
  auto* reply = static_cast<Reply*>(into);
  if (reply->body.size() + size * count > reply->limit) {
    reply->tooLong = true;
    // Taking fewer bytes than offered makes libcurl abort the transfer; tooLong lets httpExchange
    // tell this from other write errors.
    return 0;
  }
  reply->body.append(data, size * count);
  return size * count;
}

int progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

void initialiseHttp() {
  // The static's initialiser runs once, so repeated calls do nothing more.
  static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)ready;
}

HttpResult httpExchange(const HttpCall& call) {
  CURL* curl = curl_easy_init();
  if (!curl) return {0, {}, "no HTTP client"};
  Reply reply{{}, call.maxReplyBytes};
  curl_slist* headers = nullptr;
  if (call.post) {
    headers = curl_slist_append(headers, ("Content-Type: " + call.contentType).c_str());
    // An empty value removes the header, so libcurl does not hold a body back waiting for a 100
    // Continue.
    headers = curl_slist_append(headers, "Expect:");
    // libcurl does not copy the posted bytes: call.body has to stay unchanged until the transfer
    // ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for timeouts, which is needed when several threads make
  // requests.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  if (!call.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, call.caFile.c_str());
  if (call.cancel) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, call.cancel);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Checked before the code, which would only report a write error. An HTTP error such as 404 is
  // still CURLE_OK and leaves failure empty, so callers have to look at the status.
  if (reply.tooLong)
    return {
        status, {}, "the reply is longer than " + std::to_string(call.maxReplyBytes) + " bytes"};
  if (code == CURLE_ABORTED_BY_CALLBACK) return {status, {}, "cancelled"};
  if (code != CURLE_OK) return {status, {}, curl_easy_strerror(code)};
  return {status, std::move(reply.body), ""};
}

std::string resolveAddress(const std::string& base, const std::string& address) {
  if (startsWith(address, "http://") || startsWith(address, "https://")) return address;
  // A leading "//" would name another host rather than a path on this one.
  if (!startsWith(address, "/") || startsWith(address, "//")) return {};
  const std::size_t scheme = base.find("://");
  if (scheme == std::string::npos) return {};
  // The search starts past "://" so its slashes do not end the host; without a path, npos keeps
  // the whole base.
  const std::size_t path = base.find_first_of("/?#", scheme + 3);
  return base.substr(0, path) + address;
}

}  // namespace ar
