/*
 * Scene changes go through one slot, pendingScene_, where -1 means empty. loadScene overwrites it
 * at any time, advanceLoads fills it only when it is free, and frame() empties it after the
 * updates, routines and events have run. switchScene does the actual replacement, and loadSceneNow
 * calls it directly without using the slot.
 */
#include "engine/core/engine.h"

#include "engine/core/failures.h"
#include "engine/core/guarded.h"

namespace engine {

Engine::Engine(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {}

Engine::~Engine() {
  shutdown();
}

void Engine::shutdown() {
  if (scene_) scene_->unload();
  scene_.reset();
}

void Engine::registerScene(int buildIndex, std::string name, SceneBuilder builder) {
  builders_[buildIndex] = {std::move(name), std::move(builder)};
}

Scene& Engine::loadSceneNow(int buildIndex) {
  switchScene(buildIndex);
  return *scene_;
}

void Engine::requireScene(int buildIndex) const {
  if (!hasScene(buildIndex))
    throw Failure("InvalidOperation", "Scene with build index " + std::to_string(buildIndex) +
                                          " couldn't be loaded: it is not in the build");
}

void Engine::loadScene(int buildIndex) {
  requireScene(buildIndex);
  pendingScene_ = buildIndex;
}

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(int buildIndex) {
  requireScene(buildIndex);
  auto load = std::make_shared<SceneLoad>(buildIndex);
  loads_.push_back(load);
  return load;
}

int Engine::buildIndexOf(const std::string& name) const {
  for (const auto& [index, entry] : builders_)
    if (entry.name == name) return index;
  return -1;
}

void Engine::switchScene(int buildIndex) {
  // Checked before the unload, so an unknown index throws while the current scene is still whole.
  requireScene(buildIndex);
  auto it = builders_.find(buildIndex);
  if (scene_) scene_->unload();
  // Frees the old scene before the new one is built; the assignment below alone would let both
  // exist during construction.
  scene_.reset();
  scene_ = std::make_unique<Scene>(*this, buildIndex, it->second.name);
  it->second.builder(*scene_);
  scene_->load();
}

void Engine::addPoller(std::function<void()> poll) {
  pollers_.push_back(std::move(poll));
}

void Engine::addEventSource(std::function<void()> deliver) {
  eventSources_.push_back(std::move(deliver));
}

void Engine::post(std::function<void()> event, std::string what) {
  events_.emplace_back(std::move(what), std::move(event));
}

void Engine::advanceLoads() {
  SceneLoad* next = nullptr;  // the ready load of the highest priority, earliest first
  for (auto& load : loads_) {
    if (load->steps_ < kAsyncLoadSteps) {
      // With 3 steps, progress reads 0.3, 0.6 and 0.9 on three frames, and the load can be chosen
      // on the fourth.
      ++load->steps_;
      load->progress_ = 0.9 * load->steps_ / kAsyncLoadSteps;
    } else if (!next || load->priority_ > next->priority_) {
      next = load.get();
    }
  }
  if (next && pendingScene_ < 0) {
    pendingScene_ = next->buildIndex_;
    next->progress_ = 1.0;
    next->done_ = true;
  }
  std::erase_if(loads_, [](const auto& l) { return l->done_; });
}

void Engine::frame() {
  clock_->advance();
  ++frame_;
  scheduler_.setNow(frame_, clock_->time());
  touchInput_.beginFrame();

  for (auto& poll : pollers_) guarded("poll", poll);
  if (scene_) scene_->runUpdates();
  scheduler_.resumeReady();
  for (auto& deliver : eventSources_) guarded("event source", deliver);
  // The queue is moved out first, so a handler may call post() during the loop; that event runs
  // next frame.
  auto events = std::move(events_);
  events_.clear();
  for (auto& [what, event] : events) guarded(what, event);
  if (scene_) scene_->runDestruction();

  advanceLoads();
  if (pendingScene_ >= 0) {
    int next = pendingScene_;
    // Cleared before the switch, so a loadScene call made while the new scene builds or loads
    // survives until the next frame.
    pendingScene_ = -1;
    switchScene(next);
  }
  if (renderer_) guarded("render", renderer_);
}

}  // namespace engine
