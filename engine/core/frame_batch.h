#pragma once
// The frame pass in batches. The scene keeps the components the pass visits in one list in scene
// order; each entry names the batch of its component's class. Where two or more neighbours share
// a batch, the pass hands the list to it: the batch updates that entry and every following one of
// the same batch (a run) and returns where the run ends. Scene order is kept exactly: a batch
// never reaches past an entry of another batch. A lone component is updated by the scene itself.
//
// A component made by GameObject::addComponent<T> is a detail::Leaf<T>: a final class on top of
// T that adds nothing. As its exact class is known there, the class's batch calls T's update by
// name, resolved at compile time and inlined into the loop, instead of one virtual call per
// component. Where that is not possible (T is final, T's update is private to T, a derived class
// cannot build T from the arguments, a clone of another class) the component has batch 0: the
// scene updates it through the virtual table. A component yet to run its start step is in batch
// 0 until it has (the start step and the update that follows it run there), so a class's batch
// only ever updates.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "engine/core/component.h"

namespace engine {

// One component the frame pass visits, with its place in scene order; `component` is null once it
// left the pass (the entry goes at the next compaction).
struct FrameEntry {
  std::uint32_t order;
  std::uint16_t batch;
  Component* component;
};

// The running pass as the batches see it.
struct FramePassRun {
  FrameEntry* entries;
  std::size_t size;
  const std::uint64_t* inserts;  // counts entries inserted into the list during passes
  std::uint32_t resumeFrom = 0;  // on kListChanged: go on at the first entry of this order or later
};

class FrameBatches {
 public:
  // Returned by a batch that stopped because an update or start inserted entries into the list:
  // the pass goes on at the entry of order `resumeFrom` or the next one, in the list as it is now.
  static constexpr std::size_t kListChanged = static_cast<std::size_t>(-1);
  // Batch 0 is none: the scene updates those components one by one through the virtual table.
  // The others belong to one class each, numbered as first used.
  static constexpr std::size_t kCapacity = 4096;

  struct Kind {
    FrameBatch run;
    const std::type_info* type;  // the class added (nullptr for batch 0)
  };
  static const Kind& kind(std::uint16_t batch) { return kinds_[batch]; }

  // The batch of components of class Leaf added as T, numbered on first use; 0 once every number
  // is taken. Components are added on the engine's thread.
  template <class Leaf, class T>
  static std::uint16_t of() {
    static const std::uint16_t batch = enroll({&run<Leaf>, &typeid(T)});
    return batch;
  }

  // Updates the entries from `index` on while they are in its batch; returns the index of the
  // first entry of another batch (or the list's end), or kListChanged.
  template <class Leaf>
  static std::size_t run(FramePassRun& pass, std::size_t index);

  // The batch an entry of `component` is in now.
  static std::uint16_t batchOf(const Component& component) {
    return component.started_ ? component.batch_ : 0;
  }

 private:
  static std::uint16_t enroll(Kind kind);
  static void failed(Component& component);

  static Kind kinds_[kCapacity];
};

template <class Leaf>
std::size_t FrameBatches::run(FramePassRun& pass, std::size_t index) {
  const FrameEntry* entries = pass.entries;
  const std::size_t size = pass.size;
  const std::uint64_t inserts = *pass.inserts;
  const std::uint16_t batch = entries[index].batch;
  std::size_t i = index;
  // Destruction waits for the end of the frame, so every component in the list stays alive
  // through the pass; one that left the pass has a null entry and is skipped.
  for (; i < size && entries[i].batch == batch; ++i) {
    Component* c = entries[i].component;
    if (!c) continue;
    try {
      Leaf::updateExactly(*c);
    } catch (...) {
      failed(*c);
    }
    if (*pass.inserts != inserts) [[unlikely]] {
      pass.resumeFrom = c->order_ + 1;
      return kListChanged;
    }
  }
  return i;
}

namespace detail {

// The class a component made by addComponent<T> has: T and nothing more, final, so its batch can
// name T's update.
template <class T>
class Leaf final : public T {
 public:
  template <class... Args>
  explicit Leaf(std::in_place_t, Args&&... args) : T(std::forward<Args>(args)...) {}

  // T's update by name: whichever class at or above T declares it, the one this object runs.
  static void updateExactly(Component& component) { static_cast<Leaf&>(component).T::update(); }
  static constexpr bool kNamesUpdate = requires(Leaf & leaf) { leaf.T::update(); };
};

// Whether addComponent<T> can make a Leaf<T> from `Args`.
template <class T, class... Args>
constexpr bool leafPossible() {
  if constexpr (std::is_final_v<T> || !std::is_constructible_v<T, Args...>)
    return false;
  else
    return Leaf<T>::kNamesUpdate;
}

}  // namespace detail

}  // namespace engine
