#pragma once
// The scripted backend: tests and the host's scenario scripts push texts as the camera would
// decode them, and the reader delivers them, in push order, in the next events phase (never at
// the push). Install it with `auto& backend = reader.useBackend<ScriptedDecoderBackend>();`.
#include <string>
#include <vector>

#include "codes/decoder_backend.h"

namespace codes {

class ScriptedDecoderBackend : public DecoderBackend {
 public:
  // A text read from a code in front of the camera.
  void pushText(std::string text) { queue_.push_back(std::move(text)); }
  bool hasPending() const { return !queue_.empty(); }
  // Whether the scripted camera has a torch (it has unless told otherwise).
  void setTorchAvailable(bool available) { torch_ = available; }

  void deliver(CodeReader& reader) override;
  bool hasTorch() const override { return torch_; }

 private:
  std::vector<std::string> queue_;
  bool torch_ = true;
};

}  // namespace codes
