#pragma once
// The backend a per-engine object (the AR engine, the code reader) delivers from in each events
// phase: a real device's or a scripted one, plugged in by the host or a test. It belongs to the
// object that derives from the slot, and none is set at first.
#include <memory>
#include <utility>

namespace engine {

template <class Backend>
class BackendSlot {
 public:
  void setBackend(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }
  // Makes a backend of type B from `args`, plugs it in and returns it.
  template <class B, class... Args>
  B& useBackend(Args&&... args) {
    auto backend = std::make_unique<B>(std::forward<Args>(args)...);
    B& ref = *backend;
    backend_ = std::move(backend);
    return ref;
  }
  Backend* backend() const { return backend_.get(); }

 private:
  std::unique_ptr<Backend> backend_;
};

}  // namespace engine
