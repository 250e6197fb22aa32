#pragma once
// The code reader of one engine::Engine: the scanner's camera with its torch, the backend that
// decodes what the camera sees, and the link from the backend to the scene's code decoder
// component. Like the AR engine it is no component: the host and tests construct one per engine
// (after the engine, so it goes first), and components reach it with CodeReader::of.
//
// A decoded text reaches the decoder's handler in the engine's events phase, and only while the
// decoder takes texts: it exists, is active and enabled, was started and not stopped, is armed
// (no text delivered since the last start or resume), and the scanner's camera runs. Otherwise
// the text is dropped with a debug log line, as a camera that is off sees nothing.
#include <memory>
#include <string>
#include <utility>

#include "codes/decoder_backend.h"
#include "engine/core/backend_slot.h"
#include "engine/core/per_engine.h"

namespace engine {
class Component;
class Engine;
}  // namespace engine

namespace codes {

class CodeDecoder;
class CodeReader;

// The camera the code decoder reads: whether it runs (the decoder's start and stop, and the
// scanner's camera controller, switch it) and its torch.
class ScannerCamera {
 public:
  explicit ScannerCamera(const CodeReader& reader) : reader_(reader) {}
  ScannerCamera(const ScannerCamera&) = delete;
  ScannerCamera& operator=(const ScannerCamera&) = delete;

  bool isRunning() const { return running_; }
  void open() { running_ = true; }
  // Closing the camera puts its torch out.
  void close() {
    running_ = false;
    torchOn_ = false;
  }

  // Whether the camera has a torch (the backend's answer; none without a backend).
  bool torchSupported() const;
  // Switches the torch; returns whether it now is as asked. A camera without a torch, or one
  // that does not run, refuses with a warning and the torch stays off.
  bool setTorch(bool on);
  bool torchOn() const { return torchOn_; }

 private:
  const CodeReader& reader_;
  bool running_ = false;
  bool torchOn_ = false;
};

// CodeReader::of(engine) and CodeReader::of(component) find it (see engine/core/per_engine.h).
class CodeReader : public engine::PerEngine<CodeReader>,
                   public engine::BackendSlot<DecoderBackend> {
 public:
  explicit CodeReader(engine::Engine& engine);

  ScannerCamera& camera() { return camera_; }
  const ScannerCamera& camera() const { return camera_; }

  // --- the backend: called once in every events phase ---
  // (setBackend, useBackend and backend, from engine/core/backend_slot.h)

  // Called by the backend in the events phase: hands the text to the scene's decoder when it
  // takes texts (see above); returns whether it was delivered.
  bool reportText(const std::string& text);
  // Whether a text would be delivered now; `why` receives the reason when not.
  bool takesTexts(std::string* why = nullptr) const;

  // --- used by the decoder component ---
  void attach(CodeDecoder& decoder) { decoder_ = &decoder; }
  void detach(CodeDecoder& decoder) {
    if (decoder_ == &decoder) decoder_ = nullptr;
  }
  CodeDecoder* decoder() const { return decoder_; }

 private:
  // The events phase: the backend delivers what it decoded.
  void deliverEvents();

  ScannerCamera camera_{*this};
  CodeDecoder* decoder_ = nullptr;
};

}  // namespace codes
