#pragma once
// The engine: the frame loop, the clock, the routines and the scenes by build index.
//
// One frame: touches of the frame → poll web requests → frame updates of enabled components of
// active objects, in scene order → resume routines whose wait is over → deliver AR engine, decoder
// and control events → end-of-frame destruction → scene switch and load progress → render.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/pending.h"
#include "engine/core/scene.h"
#include "engine/core/scheduler.h"
#include "engine/input/touch_input.h"

namespace engine {

using SceneBuilder = std::function<void(Scene&)>;

// An asynchronous scene load: progress goes 0 … 0.9 over several frames, then the scene is
// switched at the end of a frame and the load is done (progress 1). When several loads are ready
// in the same frame, the one with the highest priority switches first (equal priorities: the
// earlier request); the others wait for a later frame. A load requested at once (loadScene)
// goes before any of them.
class SceneLoad : public Pending {
 public:
  explicit SceneLoad(int buildIndex) : buildIndex_(buildIndex) {}
  bool isDone() const override { return done_; }
  double progress() const { return progress_; }
  int buildIndex() const { return buildIndex_; }
  int priority() const { return priority_; }
  void setPriority(int priority) { priority_ = priority; }

 private:
  friend class Engine;
  int buildIndex_;
  int priority_ = 0;
  int steps_ = 0;
  double progress_ = 0;
  bool done_ = false;
};

// The screen in pixels: a portrait phone unless the host says otherwise.
struct ScreenSize {
  int width = 1080;
  int height = 1920;
};

class Engine {
 public:
  // Frames an asynchronous load spends before it reaches 0.9.
  static constexpr int kAsyncLoadSteps = 3;

  explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<VirtualClock>());
  virtual ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- scenes by build index ---
  void registerScene(int buildIndex, std::string name, SceneBuilder builder);
  bool hasScene(int buildIndex) const { return builders_.count(buildIndex) != 0; }
  // Loads at once, outside a frame (the host's first scene, tests).
  Scene& loadSceneNow(int buildIndex);
  // Replaces the current scene at the end of this frame.
  void loadScene(int buildIndex);
  std::shared_ptr<SceneLoad> loadSceneAsync(int buildIndex);
  // The build index of the scene registered as `name`; -1 when there is none.
  int buildIndexOf(const std::string& name) const;
  Scene* scene() const { return scene_.get(); }

  // --- the frame loop ---
  void frame();
  std::uint64_t frameCount() const { return frame_; }
  double time() const { return clock_->time(); }
  double deltaTime() const { return clock_->deltaTime(); }
  Clock& clock() const { return *clock_; }
  Scheduler& scheduler() { return scheduler_; }

  // --- input and screen ---
  TouchInput& touchInput() { return touchInput_; }
  const TouchInput& touchInput() const { return touchInput_; }
  ScreenSize screen() const { return screen_; }
  void setScreen(ScreenSize screen) { screen_ = screen; }

  // Runs in the first phase of every frame (web requests poll here).
  void addPoller(std::function<void()> poll);
  // Runs in the events phase of every frame (AR engine, decoder backends deliver here).
  void addEventSource(std::function<void()> deliver);
  // Queues an event (a control press, a script step) for the next events phase.
  void post(std::function<void()> event, std::string what = "event");
  // Runs at the end of every frame when set.
  void setRenderer(std::function<void()> render) { renderer_ = std::move(render); }

 protected:
  // Unloads the scene (every destroy step runs); engines with services call it in their
  // destructor so the scene's components go before the services they use.
  void shutdown();

 private:
  void requireScene(int buildIndex) const;
  void switchScene(int buildIndex);
  void advanceLoads();

  std::unique_ptr<Clock> clock_;
  Scheduler scheduler_;
  TouchInput touchInput_;
  ScreenSize screen_;
  std::uint64_t frame_ = 0;
  struct SceneEntry {
    std::string name;
    SceneBuilder builder;
  };
  std::map<int, SceneEntry> builders_;
  std::unique_ptr<Scene> scene_;
  int pendingScene_ = -1;
  std::vector<std::shared_ptr<SceneLoad>> loads_;
  std::vector<std::function<void()>> pollers_;
  std::vector<std::function<void()>> eventSources_;
  std::vector<std::pair<std::string, std::function<void()>>> events_;
  std::function<void()> renderer_;
};

}  // namespace engine
