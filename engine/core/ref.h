#pragma once
// A reference from one component to a scene object or component that may be destroyed later.
// A destroyed or never-set target reads as null; using it is a NullReference failure.
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/core/failures.h"

namespace engine {

std::string demangledTypeName(const std::type_info& type);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const std::shared_ptr<T>& target) : target_(target), set_(static_cast<bool>(target)) {}
  template <class U>
  Ref(const Ref<U>& other) : target_(other.weak()), set_(other.wasSet()) {}
  // From a raw pointer to an engine object (a scene object or component), sharing its ownership.
  Ref(T* target) {
    if (!target) return;
    target_ = std::static_pointer_cast<T>(target->shared_from_this());
    set_ = true;
  }
  Ref(T& target) : Ref(&target) {}

  // The target, or nullptr when it was never set or has been destroyed.
  T* get() const {
    auto locked = target_.lock();
    if (!locked || isDestroyed(*locked)) return nullptr;
    return locked.get();
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return &require(); }
  T& operator*() const { return require(); }
  T& require() const {
    if (T* t = get()) return *t;
    if (set_)
      throw NullReference("The object of type " + typeName() +
                          " has been destroyed but you are still trying to access it.");
    throw NullReference("Object reference not set to an instance of an object.");
  }
  bool wasSet() const { return set_; }
  const std::weak_ptr<T>& weak() const { return target_; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

 private:
  static std::string typeName() { return demangledTypeName(typeid(T)); }
  static bool isDestroyed(const T& t) { return t.isDestroyed(); }
  std::weak_ptr<T> target_;
  bool set_ = false;
};

}  // namespace engine
