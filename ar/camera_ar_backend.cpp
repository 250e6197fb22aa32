#include "ar/camera_ar_backend.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ar/ar_camera.h"
#include "ar/ar_engine.h"
#include "ar/camera_http.h"
#include "ar/target_pose.h"
#include "ar/trackable_behaviour.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "server/recognition/picture_bytes.h"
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

// The native handle of the results this backend recognised.
const std::string kHandlePrefix = "recognition ";

// The placement keys of a "found" answer; nothing when one is missing or malformed (the result
// still counts, it is only not followed).
std::optional<CameraArBackend::Placement> readPlacement(const nlohmann::json& j) {
  using namespace recognition;
  if (!j.contains(kLogoPicture) || !j[kLogoPicture].is_string() || !j.contains(kHomography) ||
      !j[kHomography].is_array() || j[kHomography].size() != 9 || !j.contains(kPictureSize) ||
      !j[kPictureSize].is_array() || j[kPictureSize].size() != 2)
    return std::nullopt;
  CameraArBackend::Placement p;
  p.logoPicture = j[kLogoPicture].get<std::string>();
  for (int i = 0; i < 9; ++i) {
    const auto& v = j[kHomography][static_cast<std::size_t>(i)];
    if (!v.is_number() || !std::isfinite(v.get<double>())) return std::nullopt;
    p.homography.val[i] = v.get<double>();
  }
  for (const auto& v : j[kPictureSize])
    if (!v.is_number_integer() || v.get<long>() < 1 || v.get<long>() > kMaxPictureSide)
      return std::nullopt;
  p.sentSize = {j[kPictureSize][0].get<int>(), j[kPictureSize][1].get<int>()};
  return p;
}

// Whether a target that is not found may be found now: the image tracker runs.
bool detectionRunning(ArEngine& ar) {
  const ImageTracker* tracker = ar.imageTracker();
  return tracker && tracker->isActive() && !ar.paused();
}

// Whether the AR camera runs (a scene without the camera component has the source's pictures).
bool arCameraRuns(const ArEngine& ar) {
  const ArCamera* camera = ar.cameraComponent();
  return !camera || camera->cameraRunning();
}

}  // namespace

CameraArBackend::CameraArBackend(camera::CameraSource& camera, Options options)
    : camera_(camera),
      options_(std::move(options)),
      controls_(std::make_shared<CameraSourceControls>(camera)),
      // curl_global_init runs on the constructing thread, before the worker exists: it must not
      // race with the worker's first request.
      worker_((initialiseHttp(), [this](const camera::Frame& frame) {
        return std::optional<Answer>(
            post(greyJpeg(frame.image, options_.maxSide, options_.jpegQuality, options_.maxBytes)));
      })) {}

CameraArBackend::~CameraArBackend() = default;

void CameraArBackend::deliver(ArEngine& ar) {
  scripted_.deliver(ar);
  if (!initialised_) {
    initialised_ = true;
    ar.camera().attachControls(controls_);
    ar.initializeCloud();
  }
  if (!started_ && (camera_.capturedCount() > 0 || !camera_.isRunning())) {
    started_ = true;
    ar.notifyStarted();
  }
  recognise(ar);
  followTracked(ar);
}

// The answer of the request in flight, then the next request when one may start.
void CameraArBackend::recognise(ArEngine& ar) {
  std::optional<Answer> answer = worker_.take().result;
  if (answer) {
    ar.targetFinder().setRequestInProgress(false);
    if (!answer->failure.empty()) {
      ++failed_;
      engine::Log::debug("AR: recognition request gave no result: " + answer->failure);
    } else if (answer->result) {
      answer->result->nativeHandle = kHandlePrefix + std::to_string(sent_);
      if (answer->placement && posted_)
        recognised_ = Recognised{answer->result->nativeHandle, *answer->placement, posted_};
      ar.reportSearchResult(*answer->result);
    }
    posted_.reset();
  }
  // While recognition runs, every new frame is looked at, so the pacer knows whether the picture
  // holds still; while it does not (a logo is being tracked, the scanner is open), only the newest
  // is kept, and looked at once recognition runs again: looking costs the main thread on every
  // camera frame.
  const bool running = ar.recognitionRunning();
  if (auto frame = camera_.newerThan(seen_)) {
    candidate_ = std::move(frame);
    candidateLooked_ = false;
  }
  if (running && candidate_ && !candidateLooked_) {
    pacer_.look(candidate_->image);
    candidateLooked_ = true;
  }
  if (ar.targetFinder().isRequestInProgress() || !running) return;
  const auto now = std::chrono::steady_clock::now();
  if (!candidate_ || !pacer_.due(now)) return;
  pacer_.started(now);
  ++sent_;
  ar.targetFinder().setRequestInProgress(true);
  posted_ = candidate_;
  worker_.submit(std::move(candidate_));
  candidate_.reset();
}

// Keeps one follower per result the finder tracks, then moves each along; those that rest go.
void CameraArBackend::followTracked(ArEngine& ar) {
  reportUnseen(followFinder(ar.targetFinder()));
  const bool seeing = arCameraRuns(ar);
  for (auto& f : followed_) track(ar, f, seeing);
  std::erase_if(followed_, [this](Followed& f) {
    if (!f.resting) return false;
    retire(std::move(f.follower));
    return true;
  });
}

// Followers for the finder's new results; those of cleared results or gone objects go. Returns
// the objects whose followers went with a clear.
std::vector<engine::Ref<engine::GameObject>> CameraArBackend::followFinder(
    const TargetFinder& finder) {
  std::vector<engine::Ref<engine::GameObject>> dropped;
  if (finder.clearCount() != clears_) {
    clears_ = finder.clearCount();
    trackedSeen_ = 0;
    for (auto& f : followed_) {
      dropped.push_back(f.target);
      retire(std::move(f.follower));
    }
    followed_.clear();
  }
  std::erase_if(retiring_, [](auto& follower) { return !follower->take().busy; });
  const auto& tracked = finder.tracked();
  for (; trackedSeen_ < tracked.size(); ++trackedSeen_)
    if (engine::GameObject* target = tracked[trackedSeen_].second.get())
      startFollowing(tracked[trackedSeen_].first, *target);
  std::erase_if(followed_, [this](Followed& f) {
    if (f.target.get()) return false;
    retire(std::move(f.follower));
    return true;
  });
  return dropped;
}

// A target no longer followed is no longer seen (unless it is tracked again already).
void CameraArBackend::reportUnseen(const std::vector<engine::Ref<engine::GameObject>>& dropped) {
  for (const auto& gone : dropped) {
    engine::GameObject* object = gone.get();
    if (!object || std::any_of(followed_.begin(), followed_.end(),
                               [&](const Followed& f) { return f.target.get() == object; }))
      continue;
    if (auto* trackable = object->getComponent<TrackableBehaviour>())
      trackable->setStatus(TrackingStatus::NoPose);
  }
}

void CameraArBackend::startFollowing(const SearchResult& result, engine::GameObject& target) {
  if (!recognised_ || recognised_->handle != result.nativeHandle) {
    // A scripted result is the script's to drive. One of ours without a placement cannot be
    // followed (a server that does not say where the logo is): it is never found, and is
    // reported so once its time is up.
    if (result.nativeHandle.rfind(kHandlePrefix, 0) != 0) return;
    engine::Log::warning("AR: '" + result.targetName +
                         "' cannot be followed: the recognition did not say where the logo is");
    Followed unfollowed;
    unfollowed.target = engine::Ref<engine::GameObject>(target);
    unfollowed.targetName = result.targetName;
    unfollowed.firstStep = std::chrono::steady_clock::now();
    followed_.push_back(std::move(unfollowed));
    return;
  }
  Recognised seen = std::move(*recognised_);
  recognised_.reset();
  TargetFollower::Start start;
  start.pictureAddress = resolveAddress(options_.endpoint, seen.placement.logoPicture);
  if (auto kept = pictures_.find(start.pictureAddress); kept != pictures_.end())
    start.picture = kept->second;
  start.homography = seen.placement.homography;
  start.sentSize = seen.placement.sentSize;
  start.frame = std::move(seen.frame);
  LogoTrackerOptions tracking;
  tracking.fieldOfView = options_.fieldOfView;
  tracking.logoWidthMetres = options_.targetWidth;
  auto fetch = [this](const std::string& address, const std::atomic<bool>& cancel) {
    return fetchPicture(address, cancel);
  };
  Followed followed;
  followed.target = engine::Ref<engine::GameObject>(target);
  followed.follower = std::make_unique<TargetFollower>(std::move(start), tracking, fetch);
  followed.targetName = result.targetName;
  followed_.push_back(std::move(followed));
}

// The follower's latest step onto the target, then the next frame when the follower is idle.
void CameraArBackend::track(ArEngine& ar, Followed& f, bool seeing) {
  auto taken = f.follower ? f.follower->take() : camera::FrameWorker<TargetFollower::Step>::Taken{};
  engine::GameObject* object = f.target.get();
  auto* trackable = object ? object->getComponent<TrackableBehaviour>() : nullptr;
  if (!trackable) return;
  const auto now = std::chrono::steady_clock::now();
  if (taken.result) {
    TargetFollower::Step& step = *taken.result;
    if (!f.firstStep) f.firstStep = now;
    if (!step.fetched.empty()) keepPicture(f.follower->pictureAddress(), step.fetched);
    tracked_ += step.failure.empty();
    if (!step.failure.empty())
      engine::Log::warning("AR: '" + f.targetName + "' cannot be followed: its picture " +
                           f.follower->pictureAddress() + " " + step.failure);
    else if (seeing)
      report(ar, *object, *trackable, step);
    f.found |= isFound(trackable->status());
    f.lostFrames = f.found && !isFound(trackable->status()) ? f.lostFrames + 1 : 0;
  }
  if (f.found && !seeing) {
    // The AR camera stopped: what it tracked is no longer seen. Once it runs again, searching
    // (resumed by the app with the loss) recognises the logo anew.
    trackable->setStatus(TrackingStatus::NoPose);
    f.resting = true;
  } else if (!f.found && f.firstStep && now - *f.firstStep >= options_.unfoundTimeout &&
             !ar.paused()) {
    reportUnfound(f, *trackable);
    f.resting = true;
  } else if (f.lostFrames >= kLostFramesBeforeRest) {
    f.resting = true;
  }
  if (!f.follower || f.resting || taken.busy || !seeing || ar.paused()) return;
  if (auto frame = camera_.newerThan(f.follower->seen())) f.follower->submit(std::move(frame));
}

// A tracked step's pose and status onto the target.
void CameraArBackend::report(ArEngine& ar, engine::GameObject& object,
                             TrackableBehaviour& trackable, const TargetFollower::Step& step) {
  // While the image tracker is stopped, no target is newly found.
  if (isFound(step.state.status) && !isFound(trackable.status()) && !detectionRunning(ar)) return;
  if (step.state.pose) {
    // The scene's camera sees what the screen shows of the camera's picture (as an AR engine
    // sets its camera's projection), so the content lines up with the logo as drawn.
    if (auto* eye = engine::Camera::main(ar.engine()))
      eye->fieldOfView = screenFieldOfView(options_.fieldOfView, step.frameSize.width,
                                           step.frameSize.height, ar.engine().screen());
    applyPose(object, TargetPose{step.state.pose->position, step.state.pose->eulerDegrees()});
  }
  trackable.setStatus(step.state.status, step.state.detail);
}

// A target the tracker never found (its picture could not be had, or the logo was not where the
// recognition saw it) is reported not found, so that the app's loss handling searches again as
// it does for a lost one. The report is a change the handlers hear: limited (the engine holds
// the target but never placed it), or no pose when an earlier such report left it limited.
void CameraArBackend::reportUnfound(const Followed& f, TrackableBehaviour& trackable) {
  engine::Log::info("AR: '" + f.targetName + "' was not found in the camera's pictures");
  trackable.setStatus(trackable.status() == TrackingStatus::Limited ? TrackingStatus::NoPose
                                                                    : TrackingStatus::Limited,
                      StatusDetail::NotObserved);
}

void CameraArBackend::retire(std::unique_ptr<TargetFollower> follower) {
  if (!follower) return;
  follower->cancel();
  retiring_.push_back(std::move(follower));
}

void CameraArBackend::keepPicture(const std::string& address, const cv::Mat& grey) {
  if (pictures_.count(address)) return;
  ++fetched_;
  pictures_[address] = grey;
  pictureOrder_.push_back(address);
  if (pictureOrder_.size() > kMaxPictures) {
    pictures_.erase(pictureOrder_.front());
    pictureOrder_.erase(pictureOrder_.begin());
  }
}

CameraArBackend::Answer CameraArBackend::post(const std::string& jpeg) const {
  const HttpResult reply = httpExchange(HttpCall{.url = options_.endpoint,
                                                 .caFile = options_.caFile,
                                                 .body = jpeg,
                                                 .contentType = "image/jpeg",
                                                 .post = true,
                                                 .timeout = options_.timeout});
  if (!reply.failure.empty()) return {std::nullopt, reply.failure, std::nullopt};
  return readReply(reply.status, reply.body);
}

// On a follower's worker thread.
LogoPicture CameraArBackend::fetchPicture(const std::string& address,
                                          const std::atomic<bool>& cancel) const {
  if (address.empty()) return {{}, "is no http(s) address or path"};
  const HttpResult reply = httpExchange(
      HttpCall{.url = address,
               .caFile = options_.caFile,
               .timeout = options_.pictureTimeout,
               .maxReplyBytes = static_cast<std::size_t>(recognition::kMaxPictureBytes),
               .cancel = &cancel});
  if (!reply.failure.empty()) return {{}, "did not arrive: " + reply.failure};
  if (reply.status != 200) return {{}, "did not arrive: HTTP " + std::to_string(reply.status)};
  try {
    return {recognition::decodeGreyPicture(reply.body), ""};
  } catch (const recognition::PictureError& e) {
    return {{}, std::string("is no picture to follow: ") + e.what()};
  }
}

CameraArBackend::Answer CameraArBackend::readReply(long status, const std::string& body) {
  using nlohmann::json;
  const json j = json::parse(body, nullptr, false);
  if (status != 200) {
    std::string why = "HTTP " + std::to_string(status);
    if (j.is_object() && j.contains(recognition::kError) && j[recognition::kError].is_string())
      why += ": " + j[recognition::kError].get<std::string>();
    return {std::nullopt, why, std::nullopt};
  }
  if (!j.is_object() || !j.contains(recognition::kResult) || !j[recognition::kResult].is_string())
    return {std::nullopt, "the answer is not a recognition answer", std::nullopt};
  const std::string result = j[recognition::kResult].get<std::string>();
  if (result == recognition::kNothingFound) return {};
  if (result != recognition::kFound)
    return {std::nullopt, "unknown result \"" + result + "\"", std::nullopt};
  auto text = [&](const char* key) -> std::optional<std::string> {
    if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
    return j[key].get<std::string>();
  };
  const auto name = text(recognition::kTargetName), id = text(recognition::kUniqueTargetId);
  if (!name || !id || id->empty())
    return {std::nullopt, "the answer names no target", std::nullopt};
  SearchResult r;
  r.targetName = *name;
  r.uniqueTargetId = *id;
  r.metadata = text(recognition::kMetadata);
  if (j.contains(recognition::kTrackingRating) &&
      j[recognition::kTrackingRating].is_number_integer())
    r.trackingRating = j[recognition::kTrackingRating].get<int>();
  return {r, "", readPlacement(j)};
}

}  // namespace ar
