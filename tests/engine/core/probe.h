#pragma once
// A component that writes each of its steps into a shared trace, for lifecycle tests.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/pending.h"

namespace coretest {

using Trace = std::vector<std::string>;

class Probe : public engine::Component {
 public:
  explicit Probe(Trace& trace) : trace_(trace) {}
  std::function<void()> onAwake;
  std::function<void()> onUpdate;

 protected:
  void awake() override {
    note("awake");
    if (onAwake) onAwake();
  }
  void onEnable() override { note("enable"); }
  void start() override { note("start"); }
  void update() override {
    note("update");
    if (onUpdate) onUpdate();
  }
  void onDisable() override { note("disable"); }
  void onDestroy() override { note("destroy"); }

 private:
  void note(const char* step) { trace_.push_back(gameObject().name() + "." + step); }
  Trace& trace_;
};

// Another component type, to test find-by-type.
class Marker : public engine::Component {};

// A pending operation that the test completes by hand.
struct Flag : engine::Pending {
  bool done = false;
  bool isDone() const override { return done; }
};

}  // namespace coretest
