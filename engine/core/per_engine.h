#pragma once
// The one object of a kind that serves an engine::Engine, found from the engine: the AR engine,
// the code reader. Such an object is no component: the host and tests construct one per engine
// (after the engine, so it goes first), and components reach it with T::of. A class becomes one
// by deriving from PerEngine<itself>: it enters the engine's slot when constructed and leaves it
// when destroyed, and its `deliver` operation runs in each of the engine's events phases for as
// long as it lives (never after: the events phase reaches it through a token that dies with it).
// A second one for the same engine replaces the first with a warning; the first one's leaving then
// keeps the second. Not copyable. Single-threaded, like the engine's frame.
#include <map>
#include <memory>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

template <class T>
class PerEngine {
 public:
  PerEngine(const PerEngine&) = delete;
  PerEngine& operator=(const PerEngine&) = delete;

  // The T of `engine`, or nullptr when none was constructed for it.
  static T* of(const Engine& engine) {
    auto it = objects().find(&engine);
    return it == objects().end() ? nullptr : it->second;
  }
  // The T of the engine that runs the component's scene (nullptr as above).
  static T* of(const Component& component) { return of(component.engine()); }

  Engine& engine() const { return engine_; }

 protected:
  // `self` is the T being constructed; `replaced` is the warning logged when it replaces
  // another one of the same engine; `deliver` is its operation of the events phase.
  PerEngine(Engine& engine, T* self, std::string_view replaced, void (T::*deliver)())
      : engine_(engine), self_(self), alive_(std::make_shared<T*>(self)) {
    T*& slot = objects()[&engine];
    if (slot) Log::warning(replaced);
    slot = self;
    std::weak_ptr<T*> token = alive_;
    engine.addEventSource([token, deliver] {
      if (auto alive = token.lock()) ((*alive)->*deliver)();
    });
  }
  ~PerEngine() {
    auto it = objects().find(&engine_);
    if (it != objects().end() && it->second == self_) objects().erase(it);
  }

 private:
  static std::map<const Engine*, T*>& objects() {
    static std::map<const Engine*, T*> map;
    return map;
  }
  Engine& engine_;
  T* const self_;
  std::shared_ptr<T*> alive_;  // the events phase reaches the object through it
};

}  // namespace engine
