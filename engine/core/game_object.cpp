/*
 * Maintains the object tree and the cached activeInHierarchy_ flag of each object in it. A parent
 * owns its children through shared pointers, while the link back up is a plain pointer. setActive
 * and setParent first settle the flags of the whole affected subtree, then hand the scene the list
 * of objects that changed, parents before children.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/failures.h"
#include "engine/core/scene.h"

namespace engine {

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::parent() const {
  return (parent_ && parent_->parent_) ? parent_ : nullptr;  // the hidden root has no parent
}

void GameObject::setActive(bool shown) {
  if (activeSelf_ == shown) return;
  activeSelf_ = shown;
  bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
  std::vector<GameObject*> changed;
  refreshActive(parentActive, changed);
  // Empty when an ancestor is hidden: the object's own flag flipped, but it was inactive and stays
  // so.
  if (changed.empty()) return;
  if (activeInHierarchy_)
    scene_->activated(changed);
  else
    scene_->deactivated(changed);
}

void GameObject::refreshActive(bool parentActive, std::vector<GameObject*>& changed) {
  bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;  // nothing below changes either
  activeInHierarchy_ = now;
  changed.push_back(this);
  // A child hidden by its own flag is inactive under any parent, so its subtree is skipped.
  for (auto& child : children_)
    if (child->activeSelf_) child->refreshActive(now, changed);
}

void GameObject::setParent(GameObject* parent) {
  GameObject* newParent = parent ? parent : scene_->root_.get();
  if (newParent == parent_) return;
  // The walk starts at the new parent itself, so passing this object is refused too. It runs
  // before anything is moved, so a throw leaves the tree as it was.
  for (GameObject* p = newParent; p; p = p->parent_)
    if (p == this) throw Failure("InvalidOperation", "an object cannot become its own descendant");
  // Holds the object alive between the two lists; the old parent's list may have had the last
  // owning pointer.
  auto self = parent_->removeChild(*this);
  newParent->addChild(self, newParent->children_.size());
  std::vector<GameObject*> changed;
  bool wasActive = activeInHierarchy_;
  // Recompute this subtree against the new parent.
  bool now = newParent->activeInHierarchy_ && activeSelf_;
  if (now != wasActive) {
    activeInHierarchy_ = !now;  // force refreshActive to see a change
    refreshActive(newParent->activeInHierarchy_, changed);
    if (now)
      scene_->activated(changed);
    else
      scene_->deactivated(changed);
  }
  scene_->structureChanged();
}

GameObject* GameObject::find(std::string_view path) const {
  auto slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (const auto& child : children_) {
    if (child->name_ != head) continue;
    if (slash == std::string_view::npos) return child.get();
    // A failed branch does not end the search: for "A/B" with two children named A, the second is
    // tried when the first has no B.
    if (GameObject* found = child->find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

std::string GameObject::path() const {
  std::string result = name_;
  for (GameObject* p = parent(); p; p = p->parent()) result = p->name_ + "/" + result;
  return result;
}

void GameObject::attach(std::shared_ptr<Component> component, bool hasUpdate, bool hasStart) {
  component->hasUpdate_ = hasUpdate;
  component->hasStart_ = hasStart;
  component->object_ = this;
  components_.push_back(component);
  // Comes last, so the scene sees the component with its flags and owner set and already in the
  // list.
  scene_->componentAttached(*component);
}

void GameObject::addChild(std::shared_ptr<GameObject> child, std::size_t index) {
  child->parent_ = this;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

std::shared_ptr<GameObject> GameObject::removeChild(GameObject& child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return nullptr;
  // Copied before the erase, which would otherwise drop the reference the caller needs.
  auto owned = *it;
  children_.erase(it);
  return owned;
}

int GameObject::sendMessage(const std::string& name, const std::any& argument) {
  int received = 0;
  // Copy: a handler may add components to this object.
  auto components = components_;
  for (auto& c : components)
    if (!c->isDestroyed() && c->receiveMessage(name, argument)) ++received;
  return received;
}

}  // namespace engine
