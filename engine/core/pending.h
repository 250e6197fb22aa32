#pragma once

namespace engine {

// Something a timed routine can wait for: a web request, a scene load, a bundle download.
class Pending {
 public:
  virtual ~Pending() = default;
  virtual bool isDone() const = 0;
};

}  // namespace engine
