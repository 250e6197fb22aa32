#pragma once
// The handlers registered with an AR engine object, in registration order. A handler that is
// also an engine component is held weakly: once that component is destroyed it is skipped and
// dropped, so a handler that forgot to unregister never receives a call after its end. Handlers
// may register and unregister while a delivery runs: one that unregisters is not called again,
// one that registers is called from the next delivery on.
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/guarded.h"

namespace ar {

template <class Handler>
class HandlerList {
 public:
  // Returns false when the handler is already registered (nothing changes then).
  bool add(Handler& handler) {
    if (contains(handler)) return false;
    Entry entry{&handler, {}, false};
    if (auto* component = dynamic_cast<engine::Component*>(&handler)) {
      entry.owner = component->weak_from_this();
      entry.owned = true;
    }
    entries_.push_back(std::move(entry));
    return true;
  }
  bool remove(Handler& handler) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.handler == &handler; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }
  bool contains(const Handler& handler) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.handler == &handler && alive(e); });
  }
  std::size_t size() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), alive));
  }
  void clear() { entries_.clear(); }

  // Calls `call(handler)` for every live handler; a failure ends that handler's call only and
  // is logged under `where`.
  template <class F>
  void forEach(std::string_view where, F&& call) {
    std::erase_if(entries_, [](const Entry& e) { return !alive(e); });
    auto snapshot = entries_;
    for (const Entry& e : snapshot) {
      if (!stillRegistered(e)) continue;
      engine::guarded(where, [&] { call(*e.handler); });
    }
  }

 private:
  struct Entry {
    Handler* handler;
    std::weak_ptr<engine::Component> owner;
    bool owned;
  };
  static bool alive(const Entry& e) {
    if (!e.owned) return true;
    auto owner = e.owner.lock();
    return owner && !owner->isDestroyed();
  }
  bool stillRegistered(const Entry& e) const {
    return alive(e) && std::any_of(entries_.begin(), entries_.end(),
                                   [&](const Entry& x) { return x.handler == e.handler; });
  }
  std::vector<Entry> entries_;
};

}  // namespace ar
