#include "ar/camera_ar_backend.h"

#include <curl/curl.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ar/ar_engine.h"
#include "engine/core/log.h"
#include "server/recognition/recognition_protocol.h"

namespace ar {

namespace {

std::string greyJpeg(const cv::Mat& frame, int maxSide, int quality, std::size_t maxBytes) {
  cv::Mat grey;
  if (frame.channels() == 3)
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  else
    grey = frame;
  const int longer = std::max(grey.cols, grey.rows);
  if (longer > maxSide) {
    const double s = static_cast<double>(maxSide) / longer;
    cv::resize(grey, grey, {}, s, s, cv::INTER_AREA);
  }
  std::vector<unsigned char> bytes;
  for (int q = quality;; q -= 10) {
    cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, q});
    if (bytes.size() <= maxBytes || q <= 30) break;
  }
  return {bytes.begin(), bytes.end()};
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
  auto* body = static_cast<std::string*>(into);
  if (body->size() + size * count > 64 * 1024) return 0;  // no answer is that long
  body->append(data, size * count);
  return size * count;
}

void ensureCurlReady() {
  static const CURLcode curlReady = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)curlReady;
}

}  // namespace

CameraArBackend::CameraArBackend(camera::CameraSource& camera, Options options)
    : camera_(camera),
      options_(std::move(options)),
      // curl_global_init runs on the constructing thread, before the worker exists: it must not
      // race with the worker's first request.
      worker_((ensureCurlReady(), [this](const camera::Frame& frame) {
        return std::optional<Answer>(
            post(greyJpeg(frame.image, options_.maxSide, options_.jpegQuality, options_.maxBytes)));
      })) {}

CameraArBackend::~CameraArBackend() = default;

void CameraArBackend::deliver(ArEngine& ar) {
  scripted_.deliver(ar);
  if (!initialised_) {
    initialised_ = true;
    ar.initializeCloud();
    ar.notifyStarted();
  }
  std::optional<Answer> answer = worker_.take().result;
  if (answer) {
    ar.targetFinder().setRequestInProgress(false);
    if (!answer->failure.empty()) {
      ++failed_;
      engine::Log::debug("AR: recognition request gave no result: " + answer->failure);
    } else if (answer->result) {
      answer->result->nativeHandle = "recognition " + std::to_string(sent_);
      ar.reportSearchResult(*answer->result);
    }
  }
  if (ar.targetFinder().isRequestInProgress() || !ar.recognitionRunning()) return;
  const auto now = std::chrono::steady_clock::now();
  if (lastStart_ && now - *lastStart_ < std::chrono::duration<double>(1 / kMaxRequestsPerSecond))
    return;
  auto frame = camera_.newerThan(seen_);
  if (!frame) return;
  lastStart_ = now;
  ++sent_;
  ar.targetFinder().setRequestInProgress(true);
  worker_.submit(std::move(frame));
}

CameraArBackend::Answer CameraArBackend::post(const std::string& jpeg) const {
  CURL* curl = curl_easy_init();
  if (!curl) return {std::nullopt, "no HTTP client"};
  std::string body;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: image/jpeg");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, options_.endpoint.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, jpeg.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(jpeg.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  if (!options_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.c_str());
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return {std::nullopt, curl_easy_strerror(code)};
  return readReply(status, body);
}

CameraArBackend::Answer CameraArBackend::readReply(long status, const std::string& body) {
  using nlohmann::json;
  const json j = json::parse(body, nullptr, false);
  if (status != 200) {
    std::string why = "HTTP " + std::to_string(status);
    if (j.is_object() && j.contains(recognition::kError) && j[recognition::kError].is_string())
      why += ": " + j[recognition::kError].get<std::string>();
    return {std::nullopt, why};
  }
  if (!j.is_object() || !j.contains(recognition::kResult) || !j[recognition::kResult].is_string())
    return {std::nullopt, "the answer is not a recognition answer"};
  const std::string result = j[recognition::kResult].get<std::string>();
  if (result == recognition::kNothingFound) return {};
  if (result != recognition::kFound) return {std::nullopt, "unknown result \"" + result + "\""};
  auto text = [&](const char* key) -> std::optional<std::string> {
    if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
    return j[key].get<std::string>();
  };
  const auto name = text(recognition::kTargetName), id = text(recognition::kUniqueTargetId);
  if (!name || !id || id->empty()) return {std::nullopt, "the answer names no target"};
  SearchResult r;
  r.targetName = *name;
  r.uniqueTargetId = *id;
  r.metadata = text(recognition::kMetadata);
  if (j.contains(recognition::kTrackingRating) &&
      j[recognition::kTrackingRating].is_number_integer())
    r.trackingRating = j[recognition::kTrackingRating].get<int>();
  return {r, ""};
}

}  // namespace ar
