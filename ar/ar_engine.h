#pragma once
// The AR engine of one engine::Engine: the image tracker, the camera, the result finder, the
// started and paused notifications, and the link between a backend and the scene's cloud
// recognition service and trackables. It is no component: the host and tests construct one per
// engine (after the engine, so it goes first), and components reach it with ArEngine::of.
//
// Everything a backend reports reaches the app in the engine's events phase: the engine calls
// the backend's deliver() there, never from inside a backend push.
//
// A new search result reaches the service's handlers only while recognition runs: the service
// exists, is active and enabled, is initialised and searching; the image tracker exists and is
// active; the app is not paused; and the AR camera component, when the scene has one, runs.
// Otherwise the result is dropped with a debug log line: while stopped, the engine reports no
// newly found target.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ar/ar_backend.h"
#include "ar/camera_device.h"
#include "ar/image_tracker.h"
#include "ar/search_result.h"
#include "ar/target_finder.h"
#include "engine/core/backend_slot.h"
#include "engine/core/per_engine.h"

namespace engine {
class Component;
class Engine;
}  // namespace engine

namespace ar {

class ArCamera;
class CloudRecognitionService;

// ArEngine::of(engine) and ArEngine::of(component) find it (see engine/core/per_engine.h).
class ArEngine : public engine::PerEngine<ArEngine>, public engine::BackendSlot<ArBackend> {
 public:
  using StartedCallback = std::function<void()>;
  using PausedCallback = std::function<void(bool paused)>;

  explicit ArEngine(engine::Engine& engine);

  // --- the image tracker: obtained each time it is needed; nullptr when the engine has none ---
  ImageTracker* imageTracker() { return trackerMissing_ ? nullptr : &tracker_; }
  // Simulates an engine that returns no tracker.
  void setTrackerMissing(bool missing) { trackerMissing_ = missing; }

  CameraDevice& camera() { return camera_; }
  // The service's result finder, also the image tracker's image finder.
  TargetFinder& targetFinder() { return finder_; }

  // --- notifications ---
  // Registrations are kept for the life of the AR engine; with an `owner` component, the
  // callback is skipped and dropped once that component is destroyed. A started callback
  // registered after the engine has started runs once in the next events phase.
  void registerStartedCallback(StartedCallback callback, const engine::Component* owner = nullptr);
  void registerPausedCallback(PausedCallback callback, const engine::Component* owner = nullptr);
  // Runs every started callback; called by the backend (events phase) or a host.
  void notifyStarted();
  // Runs every paused callback with `paused`; while paused no new result is reported.
  void notifyPaused(bool paused);
  bool started() const { return started_; }
  bool paused() const { return paused_; }

  // --- the cloud recognition service ---
  // The scene's service (the last one created that still exists), or nullptr.
  CloudRecognitionService* cloudService() const { return service_; }
  // Whether the cloud recognition is initialised; a service created later (another scene)
  // starts initialised then.
  bool cloudInitialized() const { return cloudInitialized_; }
  // Called by the backend in the events phase.
  void initializeCloud();
  void reportInitError(const std::string& error);
  void reportUpdateError(const std::string& error);
  // Delivers the result to the service's handlers when recognition runs (see above); returns
  // whether it was delivered. A tracking rating outside 0 … 5 is clamped, with a warning.
  bool reportSearchResult(SearchResult result);
  // Whether a new search result would be delivered now; `why` receives the reason when not.
  bool recognitionRunning(std::string* why = nullptr) const;

  // --- the backend: called once in every events phase ---
  // (setBackend, useBackend and backend, from engine/core/backend_slot.h)

  // --- used by the components ---
  void attachService(CloudRecognitionService& service);
  void detachService(CloudRecognitionService& service);
  void attachCamera(ArCamera& camera);
  void detachCamera(ArCamera& camera);
  ArCamera* cameraComponent() const { return cameraComponent_; }

 private:
  template <class F>
  struct Callback {
    F call;
    std::weak_ptr<const engine::Component> owner;
    bool owned;
  };
  void deliverEvents();

  TargetFinder finder_;
  ImageTracker tracker_{finder_};
  bool trackerMissing_ = false;
  CameraDevice camera_;
  std::vector<Callback<StartedCallback>> startedCallbacks_;
  std::vector<Callback<PausedCallback>> pausedCallbacks_;
  std::vector<Callback<StartedCallback>> lateStarted_;
  bool started_ = false;
  bool paused_ = false;
  CloudRecognitionService* service_ = nullptr;
  ArCamera* cameraComponent_ = nullptr;
  bool cloudInitialized_ = false;
};

}  // namespace ar
