#pragma once
// A scene: the tree of objects of one screen. Loading runs every creation step in scene order,
// then the enable steps. Find-by-name sees only objects active in the scene; destruction takes
// effect at the end of the frame.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

class Engine;

class Scene {
 public:
  Scene(Engine& engine, int buildIndex, std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& engine() const { return *engine_; }
  int buildIndex() const { return buildIndex_; }
  const std::string& name() const { return name_; }
  bool loaded() const { return loaded_; }

  // A new shown object at the end of `parent`'s children (or of the top level).
  GameObject& createObject(std::string name, GameObject* parent = nullptr);
  const std::vector<std::shared_ptr<GameObject>>& roots() const { return root_->children(); }
  // A copy of `original` and everything under it as the last child of `parent` (or at the top),
  // keeping local placement, shown flags and layers; the copy's own name gets "(Clone)". Each
  // component comes along as its clone() gives it.
  GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);

  // First object active in the scene with that name, or whose path ends with "Parent/Child".
  GameObject* find(std::string_view nameOrPath) const;
  // Like find, but also sees hidden objects (for scripts and tests that inspect a scene).
  GameObject* findIncludingHidden(std::string_view nameOrPath) const;

  // First component of the type in scene order, on objects active in the scene unless asked.
  template <class T>
  T* findFirstComponent(bool includeInactive = false) const {
    T* found = nullptr;
    forEachObject([&](GameObject& o) {
      if (found || (!includeInactive && !o.activeInHierarchy())) return;
      found = o.getComponent<T>();
    });
    return found;
  }
  // Visits every object, shown or not, in scene order (depth first, children in order).
  void forEachObject(const std::function<void(GameObject&)>& visit) const;

  // Runs the operation on every component of every object active in the scene that has it.
  int broadcastMessage(const std::string& name, const std::any& argument = {});

  // Destruction takes effect at the end of the frame.
  void destroy(GameObject& object);
  void destroy(Component& component);

  // How many components the frame pass visits now: those active and enabled with an update() of
  // their own, and those yet to run a start() of their own.
  std::size_t framePassCount() const;

  // --- used by the engine ---
  void load();  // creation steps, then enable steps, of everything active
  void runUpdates();
  void runDestruction();
  void unload();  // destroys everything (scene replaced)

  // --- used by objects ---
  void structureChanged() { orderDirty_ = true; }
  void activated(const std::vector<GameObject*>& objects);
  void deactivated(const std::vector<GameObject*>& objects);
  void componentAttached(Component& component);
  // The component started or stopped needing the frame pass (Component::needsFramePass).
  void framePassChanged(Component& component);

 private:
  friend class GameObject;
  void destroyNow(GameObject& object);
  std::shared_ptr<GameObject> copyTree(const GameObject& original, bool isCopyRoot);
  std::shared_ptr<GameObject> newObject(std::string name);
  void rebuildOrder();
  void rebuildFramePass();
  void compactFramePass();
  void enterFramePass(Component& component);
  std::size_t startAndUpdate(FramePassRun& pass, std::size_t index);
  static void updateGuarded(Component& component);
  void leaveFramePass(Component& component);

  Engine* engine_;
  int buildIndex_;
  std::string name_;
  std::shared_ptr<GameObject> root_;
  bool loaded_ = false;
  bool orderDirty_ = true;         // objects or components were added, moved or removed
  std::vector<Component*> order_;  // every component in scene order, as of the last ordering

  // The frame pass: only components that need it (active, enabled, with an update of their own or
  // a start of their own still to run), in scene order, kept as they change rather than found
  // each frame; run in batches of neighbours of one class (engine/core/frame_batch.h).
  std::vector<FrameEntry> framePass_;
  std::size_t leftFramePass_ = 0;  // null entries in framePass_
  std::size_t joinedOutside_ = 0;  // entries added between two passes
  bool framePassDirty_ = false;    // framePass_ is rebuilt from order_ before the next pass
  bool inFramePass_ = false;
  std::uint64_t framePassInserts_ = 0;  // entries inserted during passes

  std::vector<std::weak_ptr<GameObject>> pendingObjects_;
  std::vector<std::weak_ptr<Component>> pendingComponents_;
};

}  // namespace engine
