#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/guarded.h"

namespace engine {

namespace {

// True when `object`'s name and its ancestors' names end with the segments of `path`.
bool matchesPath(const GameObject& object, std::string_view path) {
  const GameObject* current = &object;
  while (true) {
    auto slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!current || current->name() != last) return false;
    if (slash == std::string_view::npos) return true;
    path = path.substr(0, slash);
    current = current->parent();
  }
}

}  // namespace

Scene::Scene(Engine& engine, int buildIndex, std::string name)
    : engine_(&engine), buildIndex_(buildIndex), name_(std::move(name)) {
  root_ = newObject("");
}

// Objects come from one pool, so a scene's objects lie close together.
std::shared_ptr<GameObject> Scene::newObject(std::string name) {
  return std::allocate_shared<GameObject>(PoolAllocator<GameObject>(), *this, std::move(name));
}

Scene::~Scene() {
  unload();
}

GameObject& Scene::createObject(std::string name, GameObject* parent) {
  GameObject* owner = parent ? parent : root_.get();
  auto object = newObject(std::move(name));
  object->activeInHierarchy_ = owner->activeInHierarchy_;
  GameObject& ref = *object;
  owner->addChild(std::move(object), owner->children_.size());
  structureChanged();
  return ref;
}

std::shared_ptr<GameObject> Scene::copyTree(const GameObject& original, bool isCopyRoot) {
  auto copy = newObject(original.name() + (isCopyRoot ? "(Clone)" : ""));
  copy->localPosition = original.localPosition;
  copy->localEulerAngles = original.localEulerAngles;
  copy->localScale = original.localScale;
  copy->layer = original.layer;
  copy->activeSelf_ = original.activeSelf_;
  copy->activeInHierarchy_ = false;  // settled when the copy joins the scene
  for (const auto& c : original.components_)
    if (!c->isDestroyed())
      if (auto cloned = c->clone()) {
        // A clone of the same class has the same update; any other is visited to be sure.
        const bool sameClass = typeid(*cloned) == c->addedType();
        cloned->hasUpdate_ = sameClass ? c->hasUpdate_ : true;
        cloned->hasStart_ = sameClass ? c->hasStart_ : true;
        cloned->object_ = copy.get();
        copy->components_.push_back(std::move(cloned));
      }
  for (const auto& child : original.children_)
    copy->addChild(copyTree(*child, false), copy->children_.size());
  return copy;
}

GameObject& Scene::instantiate(const GameObject& original, GameObject* parent) {
  GameObject* owner = parent ? parent : root_.get();
  auto copy = copyTree(original, true);
  GameObject& ref = *copy;
  owner->addChild(std::move(copy), owner->children_.size());
  structureChanged();
  // The copy becomes active like an object shown now: creation steps, then enable steps.
  std::vector<GameObject*> changed;
  ref.refreshActive(owner->activeInHierarchy_, changed);
  if (!changed.empty()) activated(changed);
  return ref;
}

void Scene::forEachObject(const std::function<void(GameObject&)>& visit) const {
  std::vector<GameObject*> stack;
  for (auto it = root_->children_.rbegin(); it != root_->children_.rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    visit(*o);
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
      stack.push_back(it->get());
  }
}

GameObject* Scene::find(std::string_view nameOrPath) const {
  GameObject* found = nullptr;
  forEachObject([&](GameObject& o) {
    if (!found && o.activeInHierarchy() && !o.isDestroyed() && matchesPath(o, nameOrPath))
      found = &o;
  });
  return found;
}

GameObject* Scene::findIncludingHidden(std::string_view nameOrPath) const {
  GameObject* found = nullptr;
  forEachObject([&](GameObject& o) {
    if (!found && !o.isDestroyed() && matchesPath(o, nameOrPath)) found = &o;
  });
  return found;
}

int Scene::broadcastMessage(const std::string& name, const std::any& argument) {
  std::vector<std::shared_ptr<GameObject>> active;
  forEachObject([&](GameObject& o) {
    if (o.activeInHierarchy()) active.push_back(o.shared_from_this());
  });
  int received = 0;
  for (auto& o : active)
    if (o->activeInHierarchy()) received += o->sendMessage(name, argument);
  return received;
}

void Scene::destroy(GameObject& object) {
  if (object.destroyed_) return;
  pendingObjects_.push_back(object.weak_from_this());
}

void Scene::destroy(Component& component) {
  pendingComponents_.push_back(component.weak_from_this());
}

void Scene::load() {
  if (loaded_) return;
  loaded_ = true;
  std::vector<GameObject*> active;
  forEachObject([&](GameObject& o) {
    if (o.activeInHierarchy()) active.push_back(&o);
  });
  activated(active);
}

void Scene::activated(const std::vector<GameObject*>& objects) {
  // Every creation step first, then every enable step, each in scene order.
  std::vector<std::shared_ptr<Component>> components;
  for (GameObject* o : objects)
    for (auto& c : o->components_) components.push_back(c);
  for (auto& c : components) c->refreshUpdatable();
  if (!loaded_) return;
  for (auto& c : components)
    if (c->object_->activeInHierarchy()) c->runAwake();
  for (auto& c : components)
    if (c->object_->activeInHierarchy()) c->runEnable();
}

void Scene::deactivated(const std::vector<GameObject*>& objects) {
  std::vector<std::shared_ptr<Component>> components;
  for (GameObject* o : objects)
    for (auto& c : o->components_) components.push_back(c);
  for (auto& c : components) c->refreshUpdatable();
  if (!loaded_) return;
  for (auto& c : components) {
    c->runDisable();
    c->stopAllRoutines();
  }
}

void Scene::componentAttached(Component& component) {
  structureChanged();
  if (loaded_ && component.object_->activeInHierarchy()) {
    component.runAwake();
    if (component.object_->activeInHierarchy()) component.runEnable();
  }
}

void Scene::rebuildOrder() {
  order_.clear();
  forEachObject([&](GameObject& o) {
    for (auto& c : o.components_) {
      c->order_ = static_cast<std::uint32_t>(order_.size());
      order_.push_back(c.get());
    }
  });
  orderDirty_ = false;
  rebuildFramePass();
}

void Scene::rebuildFramePass() {
  framePass_.clear();
  for (Component* c : order_) {
    c->inFramePass_ = c->needsFramePass();
    if (c->inFramePass_) framePass_.push_back({c->order_, FrameBatches::batchOf(*c), c});
  }
  leftFramePass_ = 0;
  joinedOutside_ = 0;
  framePassDirty_ = false;
}

void Scene::compactFramePass() {
  std::erase_if(framePass_, [](const FrameEntry& e) { return e.component == nullptr; });
  leftFramePass_ = 0;
}

std::size_t Scene::framePassCount() const {
  if (!orderDirty_ && !framePassDirty_) return framePass_.size() - leftFramePass_;
  std::size_t count = 0;  // as the next pass will see it
  forEachObject([&](GameObject& o) {
    for (const auto& c : o.components_) count += c->needsFramePass() ? 1 : 0;
  });
  return count;
}

void Scene::framePassChanged(Component& component) {
  if (component.needsFramePass())
    enterFramePass(component);
  else
    leaveFramePass(component);
}

void Scene::enterFramePass(Component& c) {
  c.inFramePass_ = true;
  // A component new since the last ordering joins when the order is rebuilt before the next
  // pass; the pass's list is in the last ordering's terms until then.
  if (c.order_ == Component::kNoOrder || framePassDirty_) return;
  // Many joining between two passes (a panel shown): one rebuild instead of many inserts.
  if (!inFramePass_ && ++joinedOutside_ > 32) {
    framePassDirty_ = true;
    return;
  }
  auto at =
      std::lower_bound(framePass_.begin(), framePass_.end(), c.order_,
                       [](const FrameEntry& e, std::uint32_t order) { return e.order < order; });
  if (at != framePass_.end() && at->order == c.order_) {
    if (!at->component) --leftFramePass_;
    at->component = &c;
    at->batch = FrameBatches::batchOf(c);
    return;
  }
  framePass_.insert(at, {c.order_, FrameBatches::batchOf(c), &c});
  // The running pass takes its place again after the component being updated: one that joins
  // behind it waits for the next frame, one ahead of it is updated in this pass.
  if (inFramePass_) ++framePassInserts_;
}

void Scene::leaveFramePass(Component& c) {
  c.inFramePass_ = false;
  if (c.order_ == Component::kNoOrder || framePassDirty_) return;
  auto at =
      std::lower_bound(framePass_.begin(), framePass_.end(), c.order_,
                       [](const FrameEntry& e, std::uint32_t order) { return e.order < order; });
  if (at == framePass_.end() || at->order != c.order_ || at->component != &c) return;
  at->component = nullptr;  // removed at the next compaction, so the pass's places stay put
  ++leftFramePass_;
}

// A component the pass updates by itself that has yet to start (its start step, then its
// update), or whose entry is not yet in its class's batch. Returns the next entry's index, or
// FrameBatches::kListChanged as a batch does.
std::size_t Scene::startAndUpdate(FramePassRun& pass, std::size_t index) {
  Component* c = pass.entries[index].component;
  const std::uint64_t inserts = framePassInserts_;
  if (!c->started_) {
    c->runStart();
    const bool update = c->updatable_ && c->hasUpdate_;
    if (framePassInserts_ != inserts) {
      pass.resumeFrom = update ? c->order_ : c->order_ + 1;  // its update still to come
      return FrameBatches::kListChanged;
    }
    if (!update) return index + 1;
  }
  // Started, it belongs to its class's batch (also when a start that moved the list left it out).
  pass.entries[index].batch = c->batch_;
  updateGuarded(*c);
  if (framePassInserts_ != inserts) {
    pass.resumeFrom = c->order_ + 1;
    return FrameBatches::kListChanged;
  }
  return index + 1;
}

void Scene::updateGuarded(Component& c) {
  try {
    c.update();
  } catch (...) {
    logFailure(std::current_exception(), c.typeName() + " update");
  }
}

void Scene::runUpdates() {
  if (orderDirty_)
    rebuildOrder();
  else if (framePassDirty_)
    rebuildFramePass();
  else if (leftFramePass_ * 8 > framePass_.size())
    compactFramePass();
  joinedOutside_ = 0;
  // Components added during the pass get their first update next frame; destruction waits for
  // the end of the frame, so every component in the list stays alive through the pass.
  inFramePass_ = true;
  FramePassRun pass{framePass_.data(), framePass_.size(), &framePassInserts_};
  std::size_t i = 0;
  while (i < pass.size) {
    // Components the pass updates by itself, through the virtual table: those of classes without
    // a batch, and lone ones (no neighbour of their class).
    const FrameEntry* entries = pass.entries;
    const std::size_t size = pass.size;
    const std::uint64_t inserts = framePassInserts_;
    while (i < size) {
      const FrameEntry& entry = entries[i];
      if (entry.batch != 0 && i + 1 < size && entries[i + 1].batch == entry.batch) break;
      Component* c = entry.component;
      if (!c) {
        ++i;
        continue;
      }
      if (!c->started_ || entry.batch != c->batch_) [[unlikely]] {
        i = startAndUpdate(pass, i);
        if (i == FrameBatches::kListChanged) break;
        continue;
      }
      updateGuarded(*c);
      if (framePassInserts_ != inserts) [[unlikely]] {
        pass.resumeFrom = c->order_ + 1;
        i = FrameBatches::kListChanged;
        break;
      }
      ++i;
    }
    // A run of two or more of one class: its class's batch.
    if (i < size) i = FrameBatches::kind(entries[i].batch).run(pass, i);
    if (i != FrameBatches::kListChanged) continue;
    // An update or start inserted entries, which moved the ones behind them.
    pass.entries = framePass_.data();
    pass.size = framePass_.size();
    auto at =
        std::lower_bound(framePass_.begin(), framePass_.end(), pass.resumeFrom,
                         [](const FrameEntry& e, std::uint32_t order) { return e.order < order; });
    i = static_cast<std::size_t>(at - framePass_.begin());
  }
  inFramePass_ = false;
}

void Scene::destroyNow(GameObject& object) {
  if (object.destroyed_) return;
  // Children first go through their steps as part of the same destruction.
  std::vector<GameObject*> subtree;
  std::vector<GameObject*> stack{&object};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    subtree.push_back(o);
    for (auto& child : o->children_) stack.push_back(child.get());
  }
  for (GameObject* o : subtree)
    for (auto& c : o->components_) c->runDestroy();
  for (GameObject* o : subtree) o->destroyed_ = true;
  if (object.parent_) {
    auto keep = object.parent_->removeChild(object);  // freed when the last reference goes
  }
  structureChanged();
}

void Scene::runDestruction() {
  while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
    auto objects = std::move(pendingObjects_);
    pendingObjects_.clear();
    auto components = std::move(pendingComponents_);
    pendingComponents_.clear();
    for (auto& weak : components)
      if (auto c = weak.lock()) {
        c->runDestroy();
        auto& list = c->object_->components_;
        std::erase_if(list, [&](const auto& x) { return x == c; });
        structureChanged();
      }
    for (auto& weak : objects)
      if (auto o = weak.lock()) destroyNow(*o);
  }
}

void Scene::unload() {
  runDestruction();
  auto roots = root_->children_;
  for (auto& o : roots) destroyNow(*o);
  order_.clear();
  framePass_.clear();
  leftFramePass_ = 0;
  orderDirty_ = true;
  loaded_ = false;
}

}  // namespace engine
