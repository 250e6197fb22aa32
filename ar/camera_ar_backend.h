#pragma once
// The AR engine driven by a camera: while recognition runs (ArEngine::recognitionRunning), the
// newest camera frame is sent, scaled down to a grey JPEG, to the fair server's recognition
// endpoint, and a logo it recognises becomes a search result (target name, unique target id,
// metadata, tracking rating). At most one request is in flight — that is the result finder's
// "request in progress" — and at most kMaxRequestsPerSecond start a second.
//
// The request runs on a worker thread of this backend with a time limit; the answer reaches the
// engine in the events phase (deliver), never from the worker. A request that fails, times out
// or is refused is no result: it is logged at debug level, and the camera stays live and the
// next frame is sent.
//
// The engine is initialised and started at the first events phase, as a device's engine is once
// its camera runs. What is pushed into scripted() is delivered first, as with the scripted
// backend, so scenario scripts keep working on a run with a camera.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ar/ar_backend.h"
#include "ar/scripted_ar_backend.h"
#include "ar/search_result.h"
#include "camera/camera_source.h"
#include "camera/frame_worker.h"

namespace ar {

class CameraArBackend : public ArBackend {
 public:
  static constexpr double kMaxRequestsPerSecond = 5;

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

  // What a finished request gives: a result, nothing found, or a failure with its reason.
  struct Answer {
    std::optional<SearchResult> result;
    std::string failure;  // "" when the server answered
  };
  // Reads the endpoint's reply (status and JSON body).
  static Answer readReply(long status, const std::string& body);

 private:
  Answer post(const std::string& jpeg) const;

  camera::CameraSource& camera_;
  Options options_;
  ScriptedArBackend scripted_;
  bool initialised_ = false;
  std::uint64_t seen_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t failed_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastStart_;

  camera::FrameWorker<Answer> worker_;  // last: posts the frames on its own thread
};

}  // namespace ar
