#pragma once
// A button: a control whose press runs the operations bound to it.
//
// A press reaches the operations only when the button's object is active in the scene, the
// component is enabled and the button is interactable. Each bound operation runs guarded: a
// failure escaping it is logged and ends that operation only.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class Button : public Component {
 public:
  // Whether presses reach the bound operations (the enable flag of a control).
  bool interactable() const { return interactable_; }
  void setInteractable(bool interactable) { interactable_ = interactable; }

  // Adds an operation, named for scripts, reports and log lines, run by each press in the order
  // of binding.
  void bind(std::string operationName, std::function<void()> operation);
  // Removes every bound operation.
  void unbindAll() { bindings_.clear(); }

  // Name of the first bound operation ("" when none).
  const std::string& operationName() const;
  std::vector<std::string> operationNames() const;
  bool hasOperation() const { return !bindings_.empty(); }

  // Whether a press now would reach the operations.
  bool canPress() const;
  // Presses the button; returns whether it reached the operations (true also when one of them
  // failed, false when the button is not pressable or has nothing bound).
  bool press();

 private:
  struct Binding {
    std::string name;
    std::function<void()> operation;
  };
  bool interactable_ = true;
  std::vector<Binding> bindings_;
};

}  // namespace engine
