/*
 * Stands between the backend and the scene's decoder. In the events phase deliverEvents() runs the
 * backend, which calls back into reportText(), and takesTexts() decides there whether the decoder
 * gets the text. The torch state is only a flag kept here, checked against the backend and the
 * running camera when it is switched on.
 */
#include "codes/code_reader.h"

#include "codes/code_decoder.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace codes {

bool ScannerCamera::torchSupported() const {
  return reader_.backend() && reader_.backend()->hasTorch();
}

bool ScannerCamera::setTorch(bool on) {
  // Switching off succeeds even without a torch or a running camera.
  if (!on) {
    torchOn_ = false;
    return true;
  }
  if (!torchSupported()) {
    engine::Log::warning("Torch: this camera has no torch");
    return false;
  }
  if (!running_) {
    engine::Log::warning("Torch: the scanner's camera is not running");
    return false;
  }
  torchOn_ = true;
  return true;
}

CodeReader::CodeReader(engine::Engine& engine)
    : PerEngine(engine, this, "Codes: a second code reader replaces the first one of this engine",
                &CodeReader::deliverEvents) {}

void CodeReader::deliverEvents() {
  if (auto* b = backend()) b->deliver(*this);
}

bool CodeReader::takesTexts(std::string* why) const {
  auto no = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  // Must come first, as the later checks use decoder_. The first check that fails gives the
  // reason.
  if (!decoder_ || decoder_->isDestroyed()) return no("no code decoder has been on screen");
  if (!decoder_->isActiveAndEnabled()) return no("the code decoder is not on screen");
  if (!decoder_->isStarted()) return no("the code decoder is stopped");
  if (!decoder_->isArmed()) return no("the code decoder waits to be resumed after its last text");
  if (!camera_.isRunning()) return no("the scanner's camera is not running");
  return true;
}

bool CodeReader::reportText(const std::string& text) {
  std::string why;
  // Checked anew for each text: a delivery disarms the decoder, so a second text in the same phase
  // is dropped unless the handler resumed it.
  if (!takesTexts(&why)) {
    engine::Log::debug("Codes: decoded text dropped: " + why);
    return false;
  }
  decoder_->deliver(text);
  return true;
}

}  // namespace codes
