#pragma once
// The one object of a kind that serves an engine::Engine, found from the engine: the AR engine,
// the code reader. Such an object is no component; the host and tests construct one per engine
// and components reach it through their engine. The object registers itself when constructed and
// leaves when destroyed; a second one for the same engine replaces the first (the caller warns),
// and the first one's leaving then keeps the second. Single-threaded, like the engine's frame.
#include <map>

namespace engine {

class Engine;

template <class T>
class PerEngine {
 public:
  // Makes `object` the T of `engine`; returns false when it replaced another one.
  static bool enter(const Engine& engine, T* object) {
    T*& slot = objects()[&engine];
    const bool first = slot == nullptr;
    slot = object;
    return first;
  }
  // Takes `object` out, unless another one has replaced it since.
  static void leave(const Engine& engine, const T* object) {
    auto it = objects().find(&engine);
    if (it != objects().end() && it->second == object) objects().erase(it);
  }
  // The T of `engine`, or nullptr when none serves it.
  static T* of(const Engine& engine) {
    auto it = objects().find(&engine);
    return it == objects().end() ? nullptr : it->second;
  }

 private:
  static std::map<const Engine*, T*>& objects() {
    static std::map<const Engine*, T*> map;
    return map;
  }
};

}  // namespace engine
