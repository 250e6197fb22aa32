#pragma once
// The AR engine driven by a camera: while recognition runs (ArEngine::recognitionRunning), the
// newest camera frame is sent, scaled down to a grey JPEG, to the fair server's recognition
// endpoint, and a logo it recognises becomes a search result (target name, unique target id,
// metadata, tracking rating). At most one request is in flight — that is the result finder's
// "request in progress" — and at most RecognitionPacer::kMaxPerSecond start in any second;
// within that, the picture decides when (ar/recognition_pacer.h: a new picture that holds still
// or comes out of its blur at once, a moving one every fifth of a second but never with the
// second's last request, an unchanged one once a second).
//
// The request runs on a worker thread of this backend with a time limit; the answer reaches the
// engine in the events phase (deliver), never from the worker. A request that fails, times out
// or is refused is no result: it is logged at debug level, and the camera stays live and the
// next frame is sent.
//
// Tracking. A result that the app has the result finder track on a scene object
// (TargetFinder::enableTracking) is followed there through the camera's frames by a
// TargetFollower (ar/target_follower.h): the logo's reference picture named in the recognition's
// answer is fetched once and kept in memory per address, a LogoTracker starts on the recognised
// frame from the answer's homography, and every newer camera frame is tracked on the follower's
// worker thread; a frame that arrives while the worker is still busy is skipped, so tracking runs
// at the camera's rate at most and the main thread never waits. In the events phase the latest
// step sets the object's pose (ar/target_pose.h, from the homography and the camera's vertical
// field of view, with the logo `targetWidth` units wide; the scene's main camera takes the field
// of view of what the screen shows of the camera's picture, screenFieldOfView, so the content
// sits on the logo as the aspect-filled background draws it, on any screen shape) and then the
// trackable's status and detail: tracked, extended tracked (partly out of view, poorly seen, lost
// for a few frames), no pose when the logo is gone. A target that is not found is found again
// only while the image tracker runs (while it is stopped the engine reports no newly found
// target); one that is found goes on being followed.
//
// A follower goes (rests) when there is nothing more to gain, and a new recognition follows the
// logo anew:
// - a target that was found and has been gone for kLostFramesBeforeRest frames;
// - a target never found `unfoundTimeout` after its tracking began (its picture could not be
//   fetched or tracked, or the recognition did not say where the logo is — logged as warnings —
//   or the logo was not where the recognition saw it): it is reported not found (limited, or no
//   pose when an earlier such report left it limited: a change its handlers hear), so the app's
//   loss handling searches again, as it does on a phone whose tracker does not lock on;
// - every target found, when the AR camera stops (its component is disabled or hidden, as when
//   the code scanner takes the camera): it is reported with no pose.
// No frames are tracked while the app is paused (the statuses are kept and tracking goes on when
// it resumes). When the finder's results are cleared the followers go, and a target that was
// found and is not tracked again is reported with no pose. Results pushed into scripted() are not
// followed: their statuses come from the script.
//
// The AR camera's controls are the source's (ar/camera_source_controls.h): it runs while the source
// does, and its focus modes and torch are the source's. The cloud recognition is initialised at
// the first events phase, and the engine reports that it has started once the camera runs (its
// first frame is in, or it stopped without one), as a device's engine does, so the app's focus
// settings at the start meet a camera that knows its controls. What is pushed into scripted() is
// delivered first, as with the scripted backend, so scenario scripts keep working on a run with a
// camera.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ar/ar_backend.h"
#include "ar/camera_source_controls.h"
#include "ar/recognition_pacer.h"
#include "ar/scripted_ar_backend.h"
#include "ar/search_result.h"
#include "ar/target_follower.h"
#include "camera/camera_source.h"
#include "camera/frame_worker.h"
#include "engine/core/ref.h"

namespace engine {
class GameObject;
}

namespace ar {

class TargetFinder;
class TrackableBehaviour;

class CameraArBackend : public ArBackend {
 public:
  // A target that was found and then lost rests after this many frames without pose (its loss has
  // let the app search again, and a new recognition follows it anew).
  static constexpr int kLostFramesBeforeRest = 30;
  // Logo pictures kept in memory at most (the oldest fetched goes first).
  static constexpr std::size_t kMaxPictures = 32;

  struct Options {
    std::string endpoint{};  // e.g. "http://127.0.0.1:8080/recognition"
    std::string caFile{};    // an extra CA to trust for https ("" for the system's only)
    // The frame is scaled down to this longer side (480: a logo a third of the frame wide is still
    // recognised; at 320 the demo logos were not).
    int maxSide = 480;
    int jpegQuality = 70;
    // Quality steps down (to 30 at least) until the picture fits in this many bytes, within the
    // fair server's default request body limit of 16 KiB.
    std::size_t maxBytes = 15 * 1024;
    std::chrono::milliseconds timeout{2000};
    // The camera's vertical field of view in degrees (poses of tracked targets).
    float fieldOfView = 60.0f;
    // The width of a tracked logo in scene units: content made for a target 1 unit wide covers
    // the logo.
    double targetWidth = 1.0;
    // A logo picture's fetch may take this long.
    std::chrono::milliseconds pictureTimeout{5000};
    // A recognised target not found this long after its tracking began (the picture at hand, or
    // known not to be had) is reported not found, and the app searches again.
    std::chrono::milliseconds unfoundTimeout{3000};
  };

  CameraArBackend(camera::CameraSource& camera, Options options);
  ~CameraArBackend() override;
  CameraArBackend(const CameraArBackend&) = delete;
  CameraArBackend& operator=(const CameraArBackend&) = delete;

  void deliver(ArEngine& ar) override;
  ScriptedArBackend& scripted() { return scripted_; }

  // Requests sent, and how many of them gave no answer (failed, timed out, refused).
  std::uint64_t requestsSent() const { return sent_; }
  std::uint64_t requestsFailed() const { return failed_; }
  // Targets followed now, and frames tracked so far over all of them.
  std::size_t followedCount() const {
    return static_cast<std::size_t>(
        std::count_if(followed_.begin(), followed_.end(),
                      [](const Followed& f) { return f.follower != nullptr; }));
  }
  std::uint64_t framesTracked() const { return tracked_; }
  // Logo pictures fetched so far (each address once while it is kept).
  std::uint64_t picturesFetched() const { return fetched_; }

  // Where the recognition saw the logo (recognition_protocol.h).
  struct Placement {
    std::string logoPicture;  // as the server gave it (resolved against the endpoint to fetch)
    cv::Matx33d homography;   // fractions of the logo picture → pixels of the sent picture
    cv::Size sentSize;
  };
  // What a finished request gives: a result, nothing found, or a failure with its reason.
  struct Answer {
    std::optional<SearchResult> result;
    std::string failure;                 // "" when the server answered
    std::optional<Placement> placement;  // with a result whose answer says where the logo is
  };
  // Reads the endpoint's reply (status and JSON body).
  static Answer readReply(long status, const std::string& body);

 private:
  struct Followed {
    engine::Ref<engine::GameObject> target;
    std::unique_ptr<TargetFollower> follower;  // none when the recognition said not where
    std::string targetName;
    bool found = false;  // has been found since it is followed
    int lostFrames = 0;  // frames without pose since it was last found
    // When its first step came: the picture at hand (or not to be had) and the tracker started.
    std::optional<std::chrono::steady_clock::time_point> firstStep;
    bool resting = false;  // nothing more to track: it goes
  };
  // A recognition whose result may be tracked: where the logo was, in which frame.
  struct Recognised {
    std::string handle;
    Placement placement;
    std::shared_ptr<const camera::Frame> frame;
  };

  Answer post(const std::string& jpeg) const;
  LogoPicture fetchPicture(const std::string& address, const std::atomic<bool>& cancel) const;
  void retire(std::unique_ptr<TargetFollower> follower);
  void recognise(ArEngine& ar);
  void followTracked(ArEngine& ar);
  std::vector<engine::Ref<engine::GameObject>> followFinder(const TargetFinder& finder);
  void reportUnseen(const std::vector<engine::Ref<engine::GameObject>>& dropped);
  void startFollowing(const SearchResult& result, engine::GameObject& target);
  void track(ArEngine& ar, Followed& followed, bool seeing);
  void report(ArEngine& ar, engine::GameObject& object, TrackableBehaviour& trackable,
              const TargetFollower::Step& step);
  void reportUnfound(const Followed& followed, TrackableBehaviour& trackable);
  void keepPicture(const std::string& address, const cv::Mat& grey);

  camera::CameraSource& camera_;
  Options options_;
  ScriptedArBackend scripted_;
  std::shared_ptr<CameraSourceControls> controls_;
  bool initialised_ = false;
  bool started_ = false;
  std::uint64_t seen_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t failed_ = 0;
  RecognitionPacer pacer_;
  std::shared_ptr<const camera::Frame> candidate_;  // the newest frame not sent yet
  bool candidateLooked_ = false;                    // the pacer has seen it
  std::shared_ptr<const camera::Frame> posted_;     // the frame of the request in flight
  std::optional<Recognised> recognised_;            // the last result with a placement

  std::vector<Followed> followed_;
  // Followers that go: cancelled, and destroyed once their worker is idle (destroying a busy one
  // would wait for its step).
  std::vector<std::unique_ptr<TargetFollower>> retiring_;
  int clears_ = 0;                           // the finder's clears seen
  std::size_t trackedSeen_ = 0;              // the finder's tracked results already looked at
  std::map<std::string, cv::Mat> pictures_;  // by resolved address, grey
  std::vector<std::string> pictureOrder_;    // oldest first
  std::uint64_t tracked_ = 0;
  std::uint64_t fetched_ = 0;

  camera::FrameWorker<Answer> worker_;  // last: posts the frames on its own thread
};

}  // namespace ar
