#pragma once
// A component: behaviour attached to a scene object, with creation, enable, start, frame-update,
// disable and destroy steps, timed routines it owns, and named operations that messages reach.
#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/routine.h"

namespace engine {

class Engine;
class FrameBatches;
class GameObject;
class Scene;
struct FramePassRun;

// Updates a run of neighbouring entries of the frame pass (engine/core/frame_batch.h).
using FrameBatch = std::size_t (*)(FramePassRun& pass, std::size_t index);

using MessageHandler = std::function<void(const std::any& argument)>;

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  virtual ~Component();
  Component& operator=(const Component&) = delete;

  // A copy of this component for a copy of its object (Scene::instantiate), or nullptr when the
  // component is not copied. A subclass that can be copied returns
  // std::make_shared<Self>(*this): its fields are copied, its engine state starts fresh
  // (operations registered in awake() are registered again on the copy).
  virtual std::shared_ptr<Component> clone() const { return nullptr; }

  GameObject& gameObject() const { return *object_; }
  Scene& scene() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  // Enabling or disabling runs the enable or disable step when the object is active in the scene.
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  bool isDestroyed() const { return destroyed_; }

  // Starts a routine owned by this component; it runs at once up to its first wait and stops for
  // good when this component's object is hidden or destroyed. A routine cannot start while the
  // object is not active in the scene: that is logged and gives an ended handle.
  RoutineHandle startRoutine(Routine routine, std::string name = "routine");
  void stopAllRoutines();

  // Makes `name` an operation that messages sent to this component's object reach.
  void registerMessage(std::string name, MessageHandler handler);
  // Runs the operation `name` when registered; returns whether it was.
  bool receiveMessage(const std::string& name, const std::any& argument);

  // Name of the component's class for log lines.
  virtual std::string typeName() const;

 protected:
  // Copies the enabled flag only: a copy is a new component with no object, routines or
  // registered operations yet.
  Component(const Component& other)
      : std::enable_shared_from_this<Component>(), enabled_(other.enabled_) {}

  virtual void awake() {}      // creation step: once, when the object is first active
  virtual void onEnable() {}   // each time the component becomes active and enabled
  virtual void start() {}      // once, before the first frame update
  virtual void update() {}     // every frame while active and enabled
  virtual void onDisable() {}  // each time it stops being active and enabled
  virtual void onDestroy() {}  // when the component or its object is destroyed

 private:
  friend class FrameBatches;
  friend class GameObject;
  friend class Scene;
  static constexpr std::uint32_t kNoOrder = std::numeric_limits<std::uint32_t>::max();

  void runAwake();
  void runEnable();
  void runDisable();
  void runStart();
  void runDestroy();
  // Keeps `updatable_` true exactly while the component is active and enabled, and tells the scene
  // when the component starts or stops needing the frame pass.
  void refreshUpdatable();
  // The class given to addComponent (the dynamic class is the frame pass's detail::Leaf of it).
  const std::type_info& addedType() const;
  // Whether the frame pass must visit the component: it is active and enabled, and it has a frame
  // update of its own or has yet to run a start step of its own.
  bool needsFramePass() const { return updatable_ && (hasUpdate_ || (hasStart_ && !started_)); }

  // What the frame pass reads comes first.
  bool updatable_ = false;
  bool started_ = false;
  bool hasUpdate_ = true;     // false when the class keeps the empty update() of Component
  bool hasStart_ = true;      // false when the class keeps the empty start() of Component
  bool inFramePass_ = false;  // has a place in the scene's list of components the pass visits
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableRan_ = false;  // the enable step ran and no disable step since
  bool destroyed_ = false;
  std::uint16_t batch_ = 0;         // the frame batch of the component's class (0: the general one)
  std::uint32_t order_ = kNoOrder;  // place in scene order as of the scene's last ordering
  GameObject* object_ = nullptr;
  // Routines and message operations: most components have neither, so they live apart.
  struct Extras {
    std::vector<RoutineId> routines;
    std::size_t pruneAt = 16;
    std::vector<std::pair<std::string, MessageHandler>> messages;
  };
  Extras& extras();
  std::unique_ptr<Extras> extras_;
};

}  // namespace engine
