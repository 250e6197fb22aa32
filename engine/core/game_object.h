#pragma once
// A scene object: name, shown flag of its own, parent, ordered children, local transform, layer
// and components. "Shown" is the object's own flag; an object under a hidden parent is not active
// in the scene.
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/block_pool.h"
#include "engine/core/component.h"
#include "engine/core/frame_batch.h"
#include "engine/core/vec3.h"

namespace engine {

class Scene;

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  Scene& scene() const { return *scene_; }

  // The object's own shown flag.
  bool activeSelf() const { return activeSelf_; }
  // Shown, and every ancestor shown too.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Showing an object runs the creation step of components that never had it, then the enable
  // steps; hiding runs the disable steps and stops the routines of every component underneath.
  void setActive(bool shown);
  bool isDestroyed() const { return destroyed_; }

  // Parent; nullptr for an object at the top of the scene.
  GameObject* parent() const;
  void setParent(GameObject* parent);
  std::size_t childCount() const { return children_.size(); }
  GameObject& child(std::size_t index) const { return *children_.at(index); }
  const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
  // A descendant by name or "Child/Grandchild" path, shown or not (nullptr when absent).
  GameObject* find(std::string_view path) const;
  // "Root/Parent/Name".
  std::string path() const;

  Vec3 localPosition;
  Vec3 localEulerAngles;
  Vec3 localScale{1, 1, 1};
  int layer = 0;

  // The component is stored in the pool of its type, next to the other components of that type.
  // Its class is detail::Leaf<T> where possible, so the frame pass updates a run of them without
  // virtual calls (engine/core/frame_batch.h); typeName() still names T.
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    if constexpr (detail::leafPossible<T, Args&&...>()) {
      using Made = detail::Leaf<T>;
      if (const std::uint16_t batch = FrameBatches::of<Made, T>()) {
        auto component = std::allocate_shared<Made>(PoolAllocator<Made>(), std::in_place,
                                                    std::forward<Args>(args)...);
        T& ref = *component;
        static_cast<Component&>(ref).batch_ = batch;
        attach(component, hasOwnUpdate<T>(), hasOwnStart<T>());
        return ref;
      }
    }
    auto component = std::allocate_shared<T>(PoolAllocator<T>(), std::forward<Args>(args)...);
    T& ref = *component;
    attach(component, hasOwnUpdate<T>(), hasOwnStart<T>());
    return ref;
  }
  template <class T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed()) return t;
    return nullptr;
  }
  // First component of the type on this object or a descendant, in scene order.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (const auto& child : children_)
      if (T* t = child->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  // Runs the operation `name` on every component of this object that has it; nothing happens
  // when none has. Returns how many components received it.
  int sendMessage(const std::string& name, const std::any& argument = {});

 private:
  friend class Scene;

  // Whether T (or a class between it and Component) declares update() or start(): the frame pass
  // visits a component for those only. `&T::update` names Component::update exactly when no
  // class on the way declares it; a declaration this class cannot reach (protected or private in
  // T) counts as one of its own.
  template <class T>
  static constexpr bool hasOwnUpdate() {
    if constexpr (requires { &T::update; })
      return !std::is_same_v<decltype(&T::update), void (Component::*)()>;
    else
      return true;
  }
  template <class T>
  static constexpr bool hasOwnStart() {
    if constexpr (requires { &T::start; })
      return !std::is_same_v<decltype(&T::start), void (Component::*)()>;
    else
      return true;
  }

  void attach(std::shared_ptr<Component> component, bool hasUpdate = true, bool hasStart = true);
  void addChild(std::shared_ptr<GameObject> child, std::size_t index);
  std::shared_ptr<GameObject> removeChild(GameObject& child);
  // Recomputes activeInHierarchy below this object; collects the objects whose state changed.
  void refreshActive(bool parentActive, std::vector<GameObject*>& changed);

  Scene* scene_;
  std::string name_;
  GameObject* parent_ = nullptr;  // the scene's hidden root for top objects
  std::vector<std::shared_ptr<GameObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
};

}  // namespace engine
